#include "relay/descriptor_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pty/pty_state.h"

namespace ttyxlat {

bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made the descriptor non-blocking: wait until it takes
            // bytes again, looking once a second whether the user wants out.
            // The shell's exit is no reason to stop: what it wrote last must
            // still reach the user.
            if (stop_requested && !child_exited) return false;
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 1000);
            continue;
        }
        if (written == 0) errno = EIO;  // no progress and no error: do not spin
        std::perror("write");
        return false;
    }
    return true;
}

}  // namespace ttyxlat
