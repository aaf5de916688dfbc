/*
 * Obtains a master and slave pair, prepares the slave's attributes and the window size, and starts
 * the shell last, so that it finds its terminal ready.
 */
#include "pty/pty_alloc.h"

#if defined(__linux__)
#include <pty.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <util.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "diagnostics/messages.h"
#include "pty/shell_child.h"
#include "terminal/terminal_modes.h"
#include "terminal/window_size.h"

namespace ttyxlat {

bool allocate_pty(const pty_choice& choice, const shell_options& options, terminal_session& session,
                  int& exit_status) {
    shell_terminal& pty = session.shell;
    if (choice.use_openpty) {
        if (openpty(&pty.master_fd, &pty.slave_fd, nullptr, nullptr, nullptr) != 0) {
            warn_error(errno, "openpty failed");
            // Not being able to run the shell at all is a failure, whatever
            // the cause.
            exit_status = 1;
            return false;
        }
    } else if (scan_pty_candidates(choice, pty.master_fd, pty.slave_fd) != 0) {
        // The scan has already printed its own message.
        exit_status = 1;
        return false;
    }
    // With no_tty set, the new terminal gets neither attributes nor a size here.
    if (!session.user.no_tty) {
        termios modes = slave_modes(session.user.saved, options.iutf8);
        tcsetattr(pty.slave_fd, TCSANOW, &modes);
        copy_window_size(pty.master_fd);
    }
    if (!spawn_shell(options.shell, options.command, session)) {
        // Both ends are closed and set to -1, so the session does not keep descriptor numbers that
        // the system may hand out again.
        close(pty.master_fd);
        close(pty.slave_fd);
        pty.master_fd = pty.slave_fd = -1;
        exit_status = 1;
        return false;
    }
    return true;
}

}  // namespace ttyxlat
