// Taking the user's terminal back after ttyxlat was stopped and continued.
#pragma once

namespace ttyxlat {

// Done by the relay, not the SIGCONT handler, when continue_requested is
// set: clears it, sets the relay's modes on standard input again and copies
// the window size, as after a window change.
void resume_after_continue();

}  // namespace ttyxlat
