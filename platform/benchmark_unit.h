// The benchmark's floating-point unit, chosen once for the build: the processor's x87
// where it has one, the software extended unit where it has none or where the build asks for
// it (QUILLMERE_UNIT, CMakeLists.txt). The one place that chooses, and the one place outside
// the processor folders that knows which processors have a unit of their own: everything
// above platform/ names the unit only through these aliases.
#pragma once

#if QUILLMERE_HAS_X87
#include "platform/x86/x87_unit.h"
#endif
#if QUILLMERE_SOFTWARE_UNIT
#include "platform/soft/soft_unit.h"
#endif

// Whether the benchmark runs on the processor's own instructions (1) or on the software unit
// (0). A build whose unit is the processor's also has ProcessorInstructions below; the check
// (quillmere --verify) then compares those instructions with the model, one by one.
#if QUILLMERE_SOFTWARE_UNIT
#define QUILLMERE_UNIT_IS_PROCESSORS 0
#else
#define QUILLMERE_UNIT_IS_PROCESSORS 1
#endif

namespace quillmere::platform {

#if QUILLMERE_HAS_X87
// The processor's own extended unit, where it has one.
using ProcessorInstructions = X87Instructions;
#endif

#if QUILLMERE_UNIT_IS_PROCESSORS
using BenchmarkInstructions = ProcessorInstructions;
#else
using BenchmarkInstructions = soft::SoftInstructions;
#endif

// The unit's extended value: what the math functions take and give.
using BenchmarkReal = BenchmarkInstructions::Real;

}  // namespace quillmere::platform
