// What the processor's identification instruction answers means: plain arithmetic on its
// words. cpu_id(), which executes the instruction, is the processor's own
// (platform/x86/cpu_id.cpp; platform/cpu_id_none.cpp where the build knows none).
#include "platform/cpu_id.h"

#include <cstring>
#include <string_view>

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

}  // namespace quillmere::platform
