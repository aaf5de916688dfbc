// Job control as the relay does it: stopping when asked, taking the user's
// terminal back once continued, following its window size. Done by the
// relay when the flags the handlers set ask for it, never by a handler.
#pragma once

#include "session/session_state.h"

namespace ttyxlat {

// Taking the user's terminal back after ttyxlat was stopped and continued.
// Done by the relay, not the SIGCONT handler, when continue_requested is
// set: clears it, sets the relay's modes on standard input again and copies
// the window size, as after a window change. In the background it waits,
// stopped, until the user brings ttyxlat to the foreground.
void resume_after_continue(terminal_session& session);

// Done by the relay when window_changed is set (SIGWINCH, whose handler
// only asks): clears it and copies the user's window size to the shell's
// side, unless there is no terminal or no pseudo-terminal left.
void apply_window_change(terminal_session& session);

// Done by the relay when suspend_requested is set (a SIGTSTP sent to
// ttyxlat): gives the terminal its saved modes back, stops, and once
// continued takes the terminal back as after SIGCONT.
void suspend_as_asked(terminal_session& session);

}  // namespace ttyxlat
