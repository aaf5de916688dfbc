// The practical ceiling for a relay: a command on a pseudo-terminal, select on
// both sides, 32 KiB reads and one write per read, nothing else. The benchmark
// compares the real relay with this.
//
//   min_relay COMMAND [ARGS...]
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace ttyxlat::bench {
namespace {

unsigned char buffer[32768];

bool write_all(int fd, const unsigned char* bytes, ssize_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

int relay(char** command) {
    termios saved{};
    const bool on_terminal = tcgetattr(0, &saved) == 0;
    winsize size{};
    const bool sized = on_terminal && ioctl(0, TIOCGWINSZ, &size) == 0;

    int master_fd = -1;
    pid_t child = forkpty(&master_fd, nullptr, on_terminal ? &saved : nullptr, sized ? &size : nullptr);
    if (child < 0) return 1;
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    if (on_terminal) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }

    bool input_open = true;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        if (input_open) FD_SET(0, &ready);
        FD_SET(master_fd, &ready);
        if (select(master_fd + 1, &ready, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (input_open && FD_ISSET(0, &ready)) {
            ssize_t count = read(0, buffer, sizeof buffer);
            if (count <= 0) input_open = false;
            else if (!write_all(master_fd, buffer, count)) break;
        }
        if (FD_ISSET(master_fd, &ready)) {
            ssize_t count = read(master_fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;  // EIO: the command and its children are gone
            if (!write_all(1, buffer, count)) break;
        }
    }

    if (on_terminal) tcsetattr(0, TCSANOW, &saved);
    kill(child, SIGHUP);
    close(master_fd);
    waitpid(child, nullptr, 0);
    return 0;
}

}  // namespace
}  // namespace ttyxlat::bench

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    return ttyxlat::bench::relay(argv + 1);
}
