// The call chain through the unwinder's tables, which also describe the signal trampoline,
// so a walk started in a signal handler goes on into the interrupted code.
#include "platform/call_chain.h"

#include <link.h>
#include <unwind.h>

namespace quillmere::platform {
namespace {

struct Walk {
  CallChainVisitor visit;
  void* context;
  bool skipped_own_frame;
};

_Unwind_Reason_Code visit_frame(_Unwind_Context* frame, void* walk_pointer) {
  auto& walk = *static_cast<Walk*>(walk_pointer);
  if (!walk.skipped_own_frame) {  // walk_call_chain itself
    walk.skipped_own_frame = true;
    return _URC_NO_REASON;
  }
  int stopped_by_signal = 0;  // the unwinder's "ip is before the instruction"
  std::uintptr_t ip = _Unwind_GetIPInfo(frame, &stopped_by_signal);
  if (ip == 0) return _URC_END_OF_STACK;
  std::uintptr_t address = stopped_by_signal ? ip : ip - 1;
  return walk.visit(address, walk.context) ? _URC_NO_REASON : _URC_END_OF_STACK;
}

int note_first_object(dl_phdr_info* info, std::size_t, void* bias) {
  *static_cast<std::uintptr_t*>(bias) = info->dlpi_addr;
  return 1;  // the executable is always the first object listed
}

}  // namespace

__attribute__((noinline)) void walk_call_chain(CallChainVisitor visit, void* context) {
  Walk walk{visit, context, false};
  _Unwind_Backtrace(visit_frame, &walk);
}

std::uintptr_t executable_load_bias() {
  static std::uintptr_t bias = [] {
    std::uintptr_t found = 0;
    dl_iterate_phdr(note_first_object, &found);
    return found;
  }();
  return bias;
}

}  // namespace quillmere::platform
