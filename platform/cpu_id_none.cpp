// A processor whose identification instruction this build does not read (every one but
// x86): the record then takes the kernel's account instead (platform/system_facts.h).
#include "platform/cpu_id.h"

namespace quillmere::platform {

std::optional<CpuId> cpu_id() { return std::nullopt; }

}  // namespace quillmere::platform
