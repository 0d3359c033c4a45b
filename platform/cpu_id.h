// What the processor says about itself through its identification instruction (CPUID on
// x86-64): its brand string, vendor, family, model and stepping, for the results record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmere::platform {

struct CpuId {
  std::string brand;   // "AMD EPYC 7B13 64-Core Processor", blanks around it dropped
  std::string vendor;  // "AuthenticAMD", "GenuineIntel", ...
  int family;          // the family, model and stepping as the vendors number them
  int model;
  int stepping;
};

// This processor's identification (the brand empty when it gives none); nothing on a
// processor without the instruction.
std::optional<CpuId> cpu_id();

// The family, model and stepping encoded in `signature` (EAX of leaf 1): the extended
// family is added to a base family of 15, and the extended model placed above the base
// model for a base family of 6 or 15.
//   0x00A00F11 -> family 25, model 1, stepping 1     (base family 15, extended 10)
//   0x000906EA -> family 6, model 158, stepping 10   (base family 6, extended model 9)
struct CpuSignature {
  int family;
  int model;
  int stepping;
};
CpuSignature cpu_signature(std::uint32_t signature);

// The brand string from the 48 bytes of leaves 0x80000002-0x80000004: up to the first NUL,
// blanks before and after it dropped.
std::string cpu_brand_from(const char (&bytes)[48]);

}  // namespace quillmere::platform
