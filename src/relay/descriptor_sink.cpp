#include "relay/descriptor_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pty/pty_state.h"

namespace ttyxlat {

bool write_all(int fd, const unsigned char* bytes, std::size_t count, write_failure failure) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        // After a fatal signal what the reader has not taken is dropped:
        // the user asked to stop. The signal interrupts a blocked write, and
        // makes the descriptor non-blocking so none can block again. The
        // shell's exit is no reason to stop: what it wrote last must still
        // reach the user.
        const bool would_wait = written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
        if (would_wait && fatal_signal_caught) return false;
        if (written < 0 && errno == EINTR) continue;
        if (would_wait) {
            // Someone made the descriptor non-blocking: wait until it takes
            // bytes again, looking once a second whether the user wants out.
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 1000);
            continue;
        }
        if (written == 0) errno = EIO;  // no progress and no error: do not spin
        if (failure == write_failure::reported) std::perror("write");
        return false;
    }
    return true;
}

}  // namespace ttyxlat
