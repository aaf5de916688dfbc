#include "pty/resume.h"

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"
#include "pty/terminal_modes.h"

namespace ttyxlat {

void resume_after_continue() {
    continue_requested = 0;
    set_relay_modes_again();
    if (!terminal.no_tty && terminal.master_fd >= 0) copy_window_size();
}

}  // namespace ttyxlat
