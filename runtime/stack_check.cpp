#include "runtime/stack_check.h"

#include "platform/stack_room.h"
#include "runtime/errors.h"
#include "runtime/messages.h"

namespace quillmere {

// The bound, program_stack_bound = 64 KiB. The deepest the stack went below the program's
// entry, measured by filling 512 KiB below it with a pattern and finding the lowest byte
// overwritten at the process's end (RelWithDebInfo, g++ 12, on this x86-64 host):
//   a whole run, redirected or at the terminal        2.6 KiB
//   log(0) reported at the console, with its prompt   3.4 KiB
//   a trapped x87 fault (signal frame, handler, report) 5.3-6.4 KiB
// The signal frame alone is 3.3 KiB here (AT_MINSIGSTKSZ) and grows with the processor's
// register state, to about 11 KiB on one with the largest (AMX); the sanitizer builds'
// frames are several times larger. 6.4 KiB with the largest signal frame is 14 KiB;
// 64 KiB is four times that, and still far below any stack limit a system gives a process
// by default (8 MiB).
void check_stack_room() {
  if (platform::stack_room() < program_stack_bound) {
    raise_internal_error(internal_out_of_stack_space);
  }
}

}  // namespace quillmere
