// Signal handling while the shell runs. The handlers do only async-signal-
// safe work: set flags, reap the child, copy the window size, write a fixed
// message with write(2).
//
// Which signal does what:
// - SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
//   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, whose default action would kill
//   ttyxlat with the user's terminal left raw, end the session;
// - SIGCHLD (the shell's end), SIGWINCH (window size) and SIGCONT (set the
//   terminal up again) are handled without interrupting anything;
// - SIGTSTP asks the relay to give the terminal back and stop;
// - SIGTTOU and SIGTTIN keep their default action, unblocked: a ttyxlat in
//   the background that touches the terminal is stopped by the kernel until
//   it is brought to the foreground, as a full-screen program is;
// - everything else (faults, SIGURG, real-time signals) keeps its action.
#pragma once

#include <signal.h>

namespace ttyxlat {

// Installs the handlers above. The fatal ones interrupt a blocked write, so
// that a user who asked to stop is never kept waiting by a reader that
// takes nothing.
void install_signal_handlers();

void on_child_exit(int sig);
void on_window_change(int sig);
// SIGCONT: not an end. Asks the relay to set its terminal modes again.
void on_continue(int sig);
// SIGTSTP: asks the relay to give the terminal back and stop.
void on_stop_request(int sig);
// The first fatal signal prints "ttyxlat is catching signal N", makes
// standard output and standard error non-blocking (what a stalled reader
// has not taken is dropped, and no message written while shutting down can
// wait) and asks the relay to stop. Later ones change nothing, so they
// cannot cut the shut-down and the restoring of the terminal short.
void on_fatal_signal(int sig);

// Stops ttyxlat as SIGTSTP's default action would (not at all in an
// orphaned process group); returns once it is continued.
void stop_as_asked();

// For the very end of the run: fatal signals wait from here until the
// process exits, and standard output and standard error get back the
// blocking a fatal signal took from them (other processes share them).
void settle_signals_for_exit();

// A descriptor that becomes readable whenever a handler sets stop_requested,
// so a signal that arrives between the relay's test of the flag and its wait
// still ends the wait. -1 before install_signal_handlers.
int signal_wake_fd();
// Empties the wake-up descriptor.
void clear_signal_wakeups();

}  // namespace ttyxlat

namespace ttyxlat {

// A closed pipe on standard output makes writes fail (and be reported)
// instead of ending the process: for -c, which has no handlers installed.
void ignore_broken_pipes();

}  // namespace ttyxlat
