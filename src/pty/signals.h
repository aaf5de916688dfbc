// Signal handling while the shell runs. The handlers do only async-signal-
// safe work: set flags, reap the child, copy the window size, write a fixed
// message with write(2).
#pragma once

#include <signal.h>

namespace ttyxlat {

void install_signal_handlers();

// While one exists, every signal but SIGCHLD and SIGWINCH waits (blocked)
// and arrives when it goes. Around changing the user's terminal and
// installing the handlers: a signal in between would end the process with
// the terminal left raw.
class held_signals {
public:
    held_signals();
    ~held_signals();
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    sigset_t previous_mask_;
};

void on_child_exit(int sig);
void on_window_change(int sig);
// SIGCONT: not an end. Asks the relay to set its terminal modes again.
void on_continue(int sig);
void on_fatal_signal(int sig);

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
