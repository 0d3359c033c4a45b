// Taking the host's resources at start and giving them back on every way out: the normal
// end, an error report, a failed write, a termination signal and a crash.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/display_internal.h"
#include "platform/host/give_back.h"
#include "platform/host/terminal_choice.h"
#include "platform/output.h"
#include "platform/system_facts.h"

namespace quillmere::platform {
namespace {

enum class SignalRole {
  terminate,  // ends the process by default: give the host back, then end as it would
  crash,      // a fault or an abort: give the host back, then let the signal end it
  ignore,     // a failed write: ignored, so that write(2) reports it (EPIPE, EFBIG)
  stop,       // a stop request: lend the terminal to the shell, then stop
  resume,     // continuing after a stop: take the terminal again
};

struct SignalSlot {
  int number;
  SignalRole role;
  struct sigaction start_up_action;  // recorded by host_start, put back on the way out
  std::atomic<bool> installed;
};

// Every signal whose default would end the process with the terminal still raw, the two
// that a failing standard output raises, and stopping and continuing (SIGTSTP can only be
// sent, since raw mode turns Ctrl+Z off; SIGSTOP cannot be caught, but its SIGCONT can).
// SIGFPE is not here: the run-time error handling installs its own handler for the
// floating-point unit's traps. SIGINT and SIGQUIT cannot come from the keyboard (the
// display back-end turns the terminal's signal keys off), only from kill.
// clang-format off
SignalSlot signal_slots[] = {
    {SIGTERM,   SignalRole::terminate, {}, {false}},
    {SIGHUP,    SignalRole::terminate, {}, {false}},
    {SIGINT,    SignalRole::terminate, {}, {false}},
    {SIGQUIT,   SignalRole::terminate, {}, {false}},
    {SIGALRM,   SignalRole::terminate, {}, {false}},
    {SIGUSR1,   SignalRole::terminate, {}, {false}},
    {SIGUSR2,   SignalRole::terminate, {}, {false}},
    {SIGVTALRM, SignalRole::terminate, {}, {false}},
    {SIGXCPU,   SignalRole::terminate, {}, {false}},
    {SIGSEGV,   SignalRole::crash,     {}, {false}},
    {SIGBUS,    SignalRole::crash,     {}, {false}},
    {SIGABRT,   SignalRole::crash,     {}, {false}},
    {SIGILL,    SignalRole::crash,     {}, {false}},
    {SIGTRAP,   SignalRole::crash,     {}, {false}},
    {SIGSYS,    SignalRole::crash,     {}, {false}},
    {SIGPIPE,   SignalRole::ignore,    {}, {false}},
    {SIGXFSZ,   SignalRole::ignore,    {}, {false}},
    {SIGTSTP,   SignalRole::stop,      {}, {false}},
    {SIGCONT,   SignalRole::resume,    {}, {false}},
};
// clang-format on

// The signals whose handlers take or give the terminal: blocked while any handler of ours
// runs, so that none interrupts another half-way.
sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalSlot& slot : signal_slots) {
    if (slot.role == SignalRole::terminate || slot.role == SignalRole::stop ||
        slot.role == SignalRole::resume) {
      sigaddset(&set, slot.number);
    }
  }
  return set;
}

void on_termination_signal(int number) {
  give_back_host();
  // End with the signal's usual status (a shell shows 128 + number): its default action,
  // raised again. It is blocked while this handler runs and arrives as it returns.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(number, &default_action, nullptr);
  raise(number);
}

void on_crash_signal(int number, siginfo_t* info, void*) {
  // Giving the host back also puts back the start-up action: the default, or whatever was
  // there before (a sanitizer's report, say).
  give_back_host();
  // A signal that was sent (abort, kill) is sent again and arrives as this handler
  // returns; a fault simply happens again when the faulting instruction is retried.
  if (info == nullptr || info->si_code <= 0) raise(number);
}

void on_stop_signal(int) {
  display_suspend();
  // Stop now. SIGSTOP rather than this signal's default action, which the system drops in
  // a process group without a shell to continue it; the shell sees the same stopped job.
  raise(SIGSTOP);
  // Continued: the SIGCONT, blocked while this handler runs, takes the terminal again.
}

void on_continue_signal(int) { display_resume(); }

void install_signal_handlers() {
  for (SignalSlot& slot : signal_slots) {
    if (sigaction(slot.number, nullptr, &slot.start_up_action) != 0) continue;
    // A termination or stop signal that the program was started with ignored (nohup, say)
    // stays ignored.
    if ((slot.role == SignalRole::terminate || slot.role == SignalRole::stop) &&
        slot.start_up_action.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_mask = handled_signals();
    switch (slot.role) {
      case SignalRole::terminate:
        action.sa_handler = on_termination_signal;
        break;
      case SignalRole::crash:
        action.sa_sigaction = on_crash_signal;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        break;
      case SignalRole::ignore:
        action.sa_handler = SIG_IGN;
        break;
      case SignalRole::stop:
        action.sa_handler = on_stop_signal;
        action.sa_flags = SA_RESTART;
        break;
      case SignalRole::resume:
        action.sa_handler = on_continue_signal;
        action.sa_flags = SA_RESTART;
        break;
    }
    slot.installed.store(true);
    if (sigaction(slot.number, &action, nullptr) != 0) slot.installed.store(false);
  }
}

void restore_signal_handlers(std::int64_t) {
  for (SignalSlot& slot : signal_slots) {
    if (slot.installed.exchange(false)) sigaction(slot.number, &slot.start_up_action, nullptr);
  }
}

// For a way out that bypasses exit_process (a return from main, a call of exit): the same
// give-back.
void give_back_at_exit() {
  flush_stdout();
  give_back_host();
}

// The way back, in place before anything changes: the exit hook and the handlers.
void take_signals() {
  std::atexit(give_back_at_exit);
  register_restore(restore_signal_handlers);
  install_signal_handlers();
}

}  // namespace

void open_closed_standard_descriptors() {
  standard_output_kind();  // noted first: the record tells what the program was started with
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, since those below it are open by now.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool host_start(DisplayRequest request, std::string& problem) {
  static bool started = false;
  if (started) return true;
  started = true;
  output_start();  // its restore, registered first, runs last: the kept messages
  choose_terminal();
  take_signals();
  return display_start(request, problem);
}

void host_start() {
  std::string problem;
  host_start(DisplayRequest::automatic, problem);
}

void exit_process(int status) {
  // Standard output first, with the termination signals still open: a reader that takes
  // nothing cannot then hold the process, since a signal still ends it. A failure here
  // ends the process itself, with status 1.
  flush_stdout();
  // From here no termination, stop or continue signal interrupts the way out half-way: they
  // stay blocked, and the process ends with `status` before they could be delivered.
  sigset_t blocked = handled_signals();
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  give_back_host();
  // _exit, not exit: the way out is also taken from a signal handler (a trapped
  // floating-point exception ends in the error report), where running the static
  // destructors and exit hooks is not safe. Everything the host layer holds has been given
  // back above, and the program writes through nothing but write_stdout.
  _exit(status);
}

}  // namespace quillmere::platform
