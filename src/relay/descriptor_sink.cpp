#include "relay/descriptor_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "diagnostics/messages.h"

namespace ttyxlat {

write_outcome write_all(int fd, const unsigned char* bytes, std::size_t count, const signal_flags& signals,
                        const char* name) {
    while (count > 0) {
        // After a signal that ends the session what the reader has not taken
        // is dropped: the user asked to stop. The shell's exit is no reason
        // to stop: what it wrote last must still reach the user.
        if (signals.fatal_signal) return write_outcome::dropped;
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
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 1000);
            continue;
        }
        if (written == 0) errno = EIO;  // no progress and no error: do not spin
        // A reader that went away sent SIGPIPE, which is told already.
        if (signals.fatal_signal) return write_outcome::dropped;
        warn_error(errno, "%s", name);
        return write_outcome::failed;
    }
    return write_outcome::written;
}

}  // namespace ttyxlat
