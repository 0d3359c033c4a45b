// The benchmark's floating-point unit, chosen once for the build: the processor's x87
// where it has one, the software extended unit where it has none or where the build asks for
// it (QUILLMERE_UNIT, CMakeLists.txt). The one place that chooses.
#pragma once

#if QUILLMERE_SOFTWARE_UNIT
#include "platform/soft/soft_unit.h"
#else
#include "platform/x86/x87_unit.h"
#endif

namespace quillmere::platform {

#if QUILLMERE_SOFTWARE_UNIT
using BenchmarkInstructions = soft::SoftInstructions;
#else
using BenchmarkInstructions = X87Instructions;
#endif

}  // namespace quillmere::platform
