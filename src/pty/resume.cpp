#include "pty/resume.h"

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"
#include "pty/signals.h"
#include "pty/terminal_modes.h"

namespace ttyxlat {

void resume_after_continue() {
    continue_requested = 0;
    set_relay_modes_again();
    if (!terminal.no_tty && terminal.master_fd >= 0) copy_window_size();
}

void suspend_as_asked() {
    suspend_requested = 0;
    restore_terminal_modes();
    stop_as_asked();
    // Also when the stop did not happen (an orphaned process group): the
    // relay needs its modes again either way.
    resume_after_continue();
}

}  // namespace ttyxlat
