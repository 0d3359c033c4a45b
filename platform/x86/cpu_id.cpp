// The x86 identification instruction (CPUID): the vendor, the signature and the brand
// string, decoded by platform/cpu_id.cpp.
#include <cpuid.h>

#include <cstring>

#include "platform/cpu_id.h"

namespace quillmere::platform {

std::optional<CpuId> cpu_id() {
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return std::nullopt;
  // The vendor's twelve bytes come in EBX, EDX, ECX, in that order.
  char vendor[12];
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  unsigned signature = 0;
  if (eax >= 1) __get_cpuid(1, &signature, &ebx, &ecx, &edx);

  char brand[48] = {};
  unsigned highest_extended = __get_cpuid_max(0x80000000, nullptr);
  if (highest_extended >= 0x80000004) {
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned words[4];
      __get_cpuid(0x80000002 + leaf, &words[0], &words[1], &words[2], &words[3]);
      std::memcpy(brand + 16 * leaf, words, sizeof words);
    }
  }
  CpuSignature decoded = cpu_signature(signature);
  return CpuId{cpu_brand_from(brand), std::string(vendor, strnlen(vendor, sizeof vendor)),
               decoded.family, decoded.model, decoded.stepping};
}

}  // namespace quillmere::platform
