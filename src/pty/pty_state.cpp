/*
 * Defines the state that signal handlers and the relay share; the flags start clear and the exit
 * status unknown.
 */
#include "pty/pty_state.h"

namespace ttyxlat {

terminal_state session_terminals;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t fatal_signal_caught = 0;
volatile sig_atomic_t child_exited = 0;
volatile sig_atomic_t shell_exit_status = -1;
volatile sig_atomic_t continue_requested = 0;
volatile sig_atomic_t suspend_requested = 0;

}  // namespace ttyxlat
