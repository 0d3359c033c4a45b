// SIGFPE: how Linux delivers x87 and SSE exceptions that the control words leave unmasked,
// and the processor's integer division faults.
#include "platform/fpu_trap.h"

#include <signal.h>
#include <ucontext.h>

#include "platform/host/give_back.h"
#include "platform/x86/x87.h"

namespace quillmere::platform {
namespace {

FpuTrapHandler trap_handler = nullptr;
struct sigaction host_action {};
volatile sig_atomic_t host_action_recorded = 0;

FpuTrapCause cause_of(int code) {
  switch (code) {
    case FPE_INTDIV: return FpuTrapCause::integer_division;
    case FPE_INTOVF: return FpuTrapCause::integer_overflow;
    case FPE_FLTDIV: return FpuTrapCause::float_division;
    case FPE_FLTINV: return FpuTrapCause::float_invalid;
    case FPE_FLTOVF: return FpuTrapCause::float_overflow;
    case FPE_FLTUND: return FpuTrapCause::float_underflow;
    case FPE_FLTRES: return FpuTrapCause::float_inexact;
    default: return FpuTrapCause::float_other;
  }
}

FpuTrap trap_of(const siginfo_t& info, const ucontext_t& context) {
  FpuTrap trap{};
  trap.cause = cause_of(info.si_code);
  trap.stopped_instruction = static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
  // The saved unit state; the kernel always stores it for a 64-bit process, the check is
  // for a frame that somehow lacks it.
  if (const auto* unit = context.uc_mcontext.fpregs) {
    trap.unit_status = unit->swd;
    trap.unit_control = unit->cwd;
    trap.vector_control_status = unit->mxcsr;
    trap.unit_instruction = static_cast<std::uintptr_t>(unit->rip);
  }
  return trap;
}

// A SIGFPE that another process sent is no trap of ours: the end of a termination signal.
bool sent_by_a_process(const siginfo_t& info) { return info.si_code <= 0; }

void on_sigfpe(int signal_number, siginfo_t* info, void* context) {
  if (trap_handler != nullptr && !sent_by_a_process(*info)) {
    trap_handler(trap_of(*info, *static_cast<const ucontext_t*>(context)));
  }
  // No handler, one that returned, or a signal sent: the host given back, then the host's
  // own action for the signal, as if we had never been here.
  give_back_host();
  fpu_trap_restore();  // given back already, unless the list had run before this trap
  raise(signal_number);
}

void restore_fpu_trap(std::int64_t) { fpu_trap_restore(); }

}  // namespace

void fpu_trap_install(FpuTrapHandler handler) {
  trap_handler = handler;
  struct sigaction action {};
  action.sa_sigaction = on_sigfpe;
  // SA_NODEFER: a trap while the report is being written comes back here, where the
  // handler ends the program, instead of the kernel killing it with the terminal still
  // taken.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (host_action_recorded) {
    sigaction(SIGFPE, &action, nullptr);
    return;
  }
  sigaction(SIGFPE, &action, &host_action);
  host_action_recorded = 1;
  register_restore(restore_fpu_trap);
}

void fpu_trap_restore() {
  if (!host_action_recorded) return;
  sigaction(SIGFPE, &host_action, nullptr);
  host_action_recorded = 0;
}

bool fpu_usable() {
  // After FNINIT a working unit holds control word 037F and status word 0. The settings in
  // force before the check are put back after it.
  constexpr std::uint16_t power_on_control = 0x037F;
  constexpr std::uint16_t probe_control = 0x0F7F;  // extended precision, rounding toward zero
  std::uint16_t saved_control = fnstcw();
  fninit();
  bool usable = fnstsw() == 0 && fnstcw() == power_on_control;
  fldcw(probe_control);
  usable = usable && fnstcw() == probe_control;
  fninit();
  fldcw(saved_control);
  return usable;
}

}  // namespace quillmere::platform
