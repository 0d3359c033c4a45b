// The processor's identification instruction, and what its answers mean. Only cpu_id()
// executes the instruction; the decoding beside it is plain arithmetic.
#include "platform/cpu_id.h"

#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quillmere::platform {

CpuSignature cpu_signature(std::uint32_t signature) {
  int stepping = static_cast<int>(signature & 0xF);
  int base_model = static_cast<int>((signature >> 4) & 0xF);
  int base_family = static_cast<int>((signature >> 8) & 0xF);
  int extended_model = static_cast<int>((signature >> 16) & 0xF);
  int extended_family = static_cast<int>((signature >> 20) & 0xFF);
  int family = base_family == 15 ? base_family + extended_family : base_family;
  int model = base_family == 6 || base_family == 15 ? (extended_model << 4) + base_model
                                                    : base_model;
  return {family, model, stepping};
}

std::string cpu_brand_from(const char (&bytes)[48]) {
  std::string_view brand(bytes, strnlen(bytes, sizeof bytes));
  std::size_t first = brand.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(brand.substr(first, brand.find_last_not_of(' ') - first + 1));
}

#if defined(__x86_64__) || defined(__i386__)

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

#else

std::optional<CpuId> cpu_id() { return std::nullopt; }

#endif

}  // namespace quillmere::platform
