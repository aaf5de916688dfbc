// The user's window size, given to the shell's side of the pseudo-terminal.
#pragma once

namespace ttyxlat {

// Copies the window size of standard input to the master side. 0, or 1
// after "ttyxlat: Get window size: ..." or "ttyxlat: Set window size: ..."
// on standard error.
int copy_window_size(int master_fd);

}  // namespace ttyxlat
