// Signal handling while the shell runs. The handlers do only async-signal-
// safe work: set flags and wake the relay, reap the child, give the
// terminal its modes back before a fault ends the process. What a flag asks
// for (a new window size, a stop, the end) the relay does.
//
// Which signal does what:
// - every signal whose default action ends the process, but for the faults
//   and SIGKILL: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
//   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, and where
//   the system has them SIGPWR, SIGSTKFLT and the real-time signals end the
//   session, which then gives
//   the user's terminal back in the usual order;
// - the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
//   give the terminal its modes back and then end the process by the same
//   signal's default action, so the core dump and the wait status stay.
//   A fault whose action is not the default when the handlers are installed
//   (a sanitizer's own report) is left alone;
// - SIGCHLD (the shell's end), SIGWINCH (the relay copies the window size)
//   and SIGCONT (set the terminal up again) are handled without
//   interrupting anything;
// - SIGTSTP asks the relay to give the terminal back and stop;
// - SIGTTOU and SIGTTIN keep their default action, unblocked: a ttyxlat in
//   the background that touches the terminal is stopped by the kernel until
//   it is brought to the foreground, as a full-screen program is;
// - SIGURG and SIGWINCH's kin whose default is to be ignored keep it.
#pragma once

#include <signal.h>

#include "session/session_state.h"

namespace ttyxlat {

// Installs the handlers above for `session`, which must outlive them
// (settle_signals_for_exit lets go of it). The ending ones interrupt a
// blocked write, so that a user who asked to stop is never kept waiting by
// a reader that takes nothing.
void install_signal_handlers(terminal_session& session);

// The signals that end the session (the list above), for tests.
bool ends_session(int sig);

void on_child_exit(int sig);
// SIGWINCH: asks the relay to copy the window size (window_changed).
void on_window_change(int sig);
// SIGCONT: not an end. Asks the relay to set its terminal modes again.
void on_continue(int sig);
// SIGTSTP: asks the relay to give the terminal back and stop.
void on_stop_request(int sig);
// The first signal that ends the session is kept in signals.fatal_signal
// (told once the terminal is given back) and asks the relay to stop. Later
// ones change nothing, so they cannot cut the shut-down and the restoring
// of the terminal short; they still interrupt a write that blocks.
void on_fatal_signal(int sig);
// A fault: the terminal's modes back, then the signal's default action.
void on_fault_signal(int sig);

// For the very end of the run: the signals that would end the session or
// reach its state wait from here until the process exits, and the handlers
// let go of the session.
void settle_signals_for_exit();

// Empties the wake-up pipe (signals.wake_read_fd).
void clear_signal_wakeups(const signal_flags& signals);

// "ttyxlat is catching signal N" and the line end, for the signal that
// ended the session; `start_new_line`: a line end first, since the message
// would otherwise follow the shell's output on a line it left open.
void tell_fatal_signal(int sig, bool start_new_line);

// A reader of standard output that goes away ends the process by SIGPIPE's
// default action, as it ends cat and iconv, even where the parent left the
// signal ignored: for -c, which has no handlers installed.
void end_on_broken_pipe();

}  // namespace ttyxlat
