// Stopping and continuing: taking the user's terminal back after ttyxlat was
// stopped and continued, and giving it back when asked to stop.
#pragma once

namespace ttyxlat {

// Done by the relay, not the SIGCONT handler, when continue_requested is
// set: clears it, sets the relay's modes on standard input again and copies
// the window size, as after a window change. In the background it waits,
// stopped, until the user brings ttyxlat to the foreground.
void resume_after_continue();

// Done by the relay when suspend_requested is set (a SIGTSTP sent to
// ttyxlat): gives the terminal its saved modes back, stops, and once
// continued takes the terminal back as after SIGCONT.
void suspend_as_asked();

}  // namespace ttyxlat
