// The user's terminal, the pseudo-terminal and the shell child: state shared
// by the start-up code, the relay and the signal handlers.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

namespace ttyxlat {

struct terminal_state {
    bool no_tty = false;       // standard input is no terminal: leave modes and sizes alone
    termios saved_termios{};   // the user's attributes before any change
    int master_fd = -1;
    int slave_fd = -1;
    pid_t child_pid = 0;
};

// The user's terminal and the pseudo-terminal of this run, with the shell
// on it. One per process: the signal handlers read no_tty and master_fd
// from here.
extern terminal_state session_terminals;

// Written only by the signal handlers, read afresh by the relay every pass.
extern volatile sig_atomic_t stop_requested;
// Set when a fatal signal (SIGTERM, SIGHUP, SIGINT, ...) asked ttyxlat to
// end: writes that would wait are given up from then on, since the user
// asked to stop.
extern volatile sig_atomic_t fatal_signal_caught;
// Set when the shell child has exited and been reaped, so the relay knows
// there is output left to drain rather than a user who wants out at once,
// and its pid is never signalled again.
extern volatile sig_atomic_t child_exited;
// What the shell's end makes ttyxlat's exit status: its exit code, or 128
// plus the signal that killed it. -1 until the SIGCHLD handler reaps it.
extern volatile sig_atomic_t shell_exit_status;
// Set by the SIGCONT handler: the relay sets its modes again and copies the
// window size, since the terminal may have changed while ttyxlat was stopped.
extern volatile sig_atomic_t continue_requested;
// Set by the SIGTSTP handler: the relay gives the terminal its saved modes
// back and stops.
extern volatile sig_atomic_t suspend_requested;

}  // namespace ttyxlat
