#include "terminal/job_control.h"

#include <signal.h>

#include <cerrno>

#include "diagnostics/messages.h"
#include "terminal/terminal_modes.h"
#include "terminal/window_size.h"

namespace ttyxlat {

namespace {

// Stops ttyxlat as SIGTSTP's default action would (not at all in an
// orphaned process group); returns once it is continued, with whatever
// handled SIGTSTP before in place again.
void stop_as_asked() {
    struct sigaction default_action {}, handled {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGTSTP, &default_action, &handled);
    raise(SIGTSTP);  // not blocked here: the stop happens before raise returns
    sigaction(SIGTSTP, &handled, nullptr);
}

}  // namespace

void resume_after_continue(terminal_session& session) {
    session.signals.continue_requested = 0;
    set_relay_modes_again(session.user, session.signals);
    // The window may have changed meanwhile, as after SIGWINCH.
    session.signals.window_changed = 1;
    apply_window_change(session);
}

void apply_window_change(terminal_session& session) {
    if (!session.signals.window_changed) return;
    session.signals.window_changed = 0;
    if (!session.user.no_tty && session.shell.master_fd >= 0) copy_window_size(session.shell.master_fd);
}

void suspend_as_asked(terminal_session& session) {
    session.signals.suspend_requested = 0;
    if (!restore_terminal_modes(session.user)) warn_error(errno, "tcsetattr oldtios");
    stop_as_asked();
    // Also when the stop did not happen (an orphaned process group): the
    // relay needs its modes again either way.
    resume_after_continue(session);
}

}  // namespace ttyxlat
