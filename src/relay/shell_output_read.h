// One read of what the shell wrote, from the master side of its
// pseudo-terminal. While the shell streams output the pseudo-terminal hands it
// over in pieces much smaller than the read buffer (4095 bytes on Linux): the
// pieces already waiting are read too, so the filter runs once and the relay
// writes once for several of them. Short output (echo, a prompt) is read once,
// as before.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace ttyxlat {

// A first read at least this long means the shell is streaming.
constexpr std::size_t streaming_piece = 1024;

// Reads from `master_fd`, which must be non-blocking, into `buffer` of
// `size` bytes: one read, and, when it returned at least streaming_piece
// bytes, further reads while each returns as much as the first and room for
// another such piece is left. A further read that finds nothing ends it;
// its error, if any, is left for the next call. Returns what read returns
// for the first read, or the total.
ssize_t read_shell_output(int master_fd, unsigned char* buffer, std::size_t size);

}  // namespace ttyxlat
