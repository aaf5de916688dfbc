// The state of one session with a shell: the user's terminal, the
// pseudo-terminal and its shell, and what the signal handlers have asked
// for. One function creates it (start-up) and passes it to whatever needs
// a part of it; the signal handlers reach it through the one pointer that
// install_signal_handlers is given.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

namespace ttyxlat {

// Written only by the signal handlers (and cleared by whoever acts on a
// request), read afresh by the relay every pass.
struct signal_flags {
    volatile sig_atomic_t stop_requested = 0;
    // The first signal that asked ttyxlat to end (SIGTERM, SIGHUP, ...), 0
    // for none: writes that would wait are given up from then on, since the
    // user asked to stop, and it is told once the terminal is given back.
    volatile sig_atomic_t fatal_signal = 0;
    // Set when the shell child has exited and been reaped, so the relay knows
    // there is output left to drain rather than a user who wants out at once,
    // and its pid is never signalled again.
    volatile sig_atomic_t child_exited = 0;
    // What the shell's end makes ttyxlat's exit status: its exit code, or 128
    // plus the signal that killed it. -1 until the SIGCHLD handler reaps it.
    volatile sig_atomic_t shell_exit_status = -1;
    // SIGCONT: the relay sets its modes again and copies the window size,
    // since the terminal may have changed while ttyxlat was stopped.
    volatile sig_atomic_t continue_requested = 0;
    // SIGTSTP: the relay gives the terminal its saved modes back and stops.
    volatile sig_atomic_t suspend_requested = 0;
    // SIGWINCH: the relay copies the window size to the shell's side.
    volatile sig_atomic_t window_changed = 0;
    // A pipe the handlers write a byte to whenever they set a request, so a
    // signal that arrives between the relay's test of the flags and its wait
    // still ends the wait. -1 until the handlers are installed.
    int wake_read_fd = -1;
    int wake_write_fd = -1;
};

// The user's terminal (standard input): its modes as the user had them and
// as the relay set them.
struct user_terminal {
    bool no_tty = false;  // standard input is no terminal: leave modes and sizes alone
    termios saved{};      // the user's attributes before any change
    // The relay's modes, kept to be set again after a stop, and as the
    // terminal reported them once set (the kernel may adjust a few bits).
    termios relay{};
    termios relay_as_kept{};
    bool relay_modes_set = false;
};

// The pseudo-terminal and the shell child on its slave side.
struct shell_terminal {
    int master_fd = -1;
    int slave_fd = -1;
    pid_t child_pid = 0;
};

struct terminal_session {
    user_terminal user;
    shell_terminal shell;
    signal_flags signals;
};

}  // namespace ttyxlat
