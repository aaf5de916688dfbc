/*
 * Copies a window size from one terminal to another with two ioctl calls.
 */
#include "terminal/window_size.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "diagnostics/messages.h"

namespace ttyxlat {

int copy_window_size(int master_fd) {
    winsize size{};
    if (ioctl(0, TIOCGWINSZ, &size) != 0) {
        warn_error(errno, "Get window size");
        return 1;
    }
    // The kernel sends SIGWINCH to the shell side's foreground process group if the size changed.
    if (ioctl(master_fd, TIOCSWINSZ, &size) != 0) {
        warn_error(errno, "Set window size");
        return 1;
    }
    return 0;
}

}  // namespace ttyxlat
