#include "relay/shell_input_queue.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

// One write that may take part of the bytes: how many it took, 0 when the
// descriptor takes nothing now, -1 after a failure.
long write_some(int fd, const unsigned char* bytes, std::size_t count) {
    for (;;) {
        ssize_t written = write(fd, bytes, count);
        if (written >= 0) return written;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        warn_error(errno, "write to the shell");
        return -1;
    }
}

}  // namespace

bool shell_input_queue::write_bytes(const unsigned char* bytes, std::size_t count) {
    if (!pending()) {
        const long written = write_some(fd_, bytes, count);
        if (written < 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
        if (count == 0) return true;
        start_ = end_ = 0;
    }
    if (capacity - end_ < count && start_ > 0) {
        std::memmove(queued_, queued_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (capacity - end_ < count) {
        // Waiting for the shell here could stall the relay for good, and
        // dropping bytes would lose what was typed: end instead.
        warn("typed input does not fit in the queue to the shell");
        return false;
    }
    std::memcpy(queued_ + end_, bytes, count);
    end_ += count;
    return true;
}

bool shell_input_queue::write_pending() {
    if (!pending()) return true;
    const long written = write_some(fd_, queued_ + start_, end_ - start_);
    if (written < 0) return false;
    start_ += static_cast<std::size_t>(written);
    if (start_ == end_) start_ = end_ = 0;
    return true;
}

}  // namespace ttyxlat
