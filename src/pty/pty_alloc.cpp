#include "pty/pty_alloc.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pty/pty_state.h"
#include "pty/safe_messages.h"
#include "pty/shell_child.h"
#include "pty/terminal_modes.h"

namespace ttyxlat {

int copy_window_size() {
    winsize size{};
    if (ioctl(0, TIOCGWINSZ, &size) != 0) {
        report_error_safely("Get window size", errno);
        return 1;
    }
    if (ioctl(session_terminals.master_fd, TIOCSWINSZ, &size) != 0) {
        report_error_safely("Set window size", errno);
        return 1;
    }
    return 0;
}

bool allocate_pty(const pty_choice& choice, const char* program_name, const shell_options& options,
                  int& exit_status) {
    if (choice.use_openpty) {
        if (openpty(&session_terminals.master_fd, &session_terminals.slave_fd, nullptr, nullptr, nullptr) != 0) {
            std::perror("openpty failed: ");
            // Not being able to run the shell at all is a failure, whatever
            // the cause.
            exit_status = 1;
            return false;
        }
    } else if (scan_pty_candidates(choice, program_name, session_terminals.master_fd, session_terminals.slave_fd) != 0) {
        exit_status = 1;
        return false;
    }
    if (!session_terminals.no_tty) {
        termios modes = slave_modes(session_terminals.saved_termios, options.legacy_codeset);
        tcsetattr(session_terminals.slave_fd, TCSANOW, &modes);
        copy_window_size();
    }
    spawn_shell(options.shell, options.command);
    return true;
}

}  // namespace ttyxlat
