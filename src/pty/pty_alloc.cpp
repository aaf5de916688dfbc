#include "pty/pty_alloc.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pty/safe_messages.h"
#include "pty/shell_child.h"
#include "pty/terminal_modes.h"

namespace ttyxlat {

int copy_window_size(int master_fd) {
    winsize size{};
    if (ioctl(0, TIOCGWINSZ, &size) != 0) {
        report_error_safely("ttyxlat: Get window size", errno);
        return 1;
    }
    if (ioctl(master_fd, TIOCSWINSZ, &size) != 0) {
        report_error_safely("ttyxlat: Set window size", errno);
        return 1;
    }
    return 0;
}

bool allocate_pty(const pty_choice& choice, const shell_options& options, terminal_session& session,
                  int& exit_status) {
    shell_terminal& pty = session.shell;
    if (choice.use_openpty) {
        if (openpty(&pty.master_fd, &pty.slave_fd, nullptr, nullptr, nullptr) != 0) {
            std::perror("ttyxlat: openpty failed: ");
            // Not being able to run the shell at all is a failure, whatever
            // the cause.
            exit_status = 1;
            return false;
        }
    } else if (scan_pty_candidates(choice, pty.master_fd, pty.slave_fd) != 0) {
        exit_status = 1;
        return false;
    }
    if (!session.user.no_tty) {
        termios modes = slave_modes(session.user.saved, options.iutf8);
        tcsetattr(pty.slave_fd, TCSANOW, &modes);
        copy_window_size(pty.master_fd);
    }
    spawn_shell(options.shell, options.command, session);
    return true;
}

}  // namespace ttyxlat
