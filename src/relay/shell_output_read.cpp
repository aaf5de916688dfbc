#include "relay/shell_output_read.h"

#include <unistd.h>

namespace ttyxlat {

ssize_t read_shell_output(int master_fd, unsigned char* buffer, std::size_t size) {
    const ssize_t first = read(master_fd, buffer, size);
    if (first < 0 || static_cast<std::size_t>(first) < streaming_piece) return first;
    const std::size_t piece = static_cast<std::size_t>(first);
    std::size_t total = piece;
    while (size - total >= piece) {
        const ssize_t more = read(master_fd, buffer + total, size - total);
        if (more <= 0) break;  // nothing ready yet (EAGAIN), or what the next read will report
        total += static_cast<std::size_t>(more);
        if (static_cast<std::size_t>(more) < piece) break;  // the stream paused
    }
    return static_cast<ssize_t>(total);
}

}  // namespace ttyxlat
