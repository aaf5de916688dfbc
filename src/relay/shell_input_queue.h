// What the relay writes to the shell. A shell that prints without reading
// its input fills the pseudo-terminal's input side; a blocking write to the
// master would then stop the relay, the shell's output with it, for good.
// So the master side is only ever written without blocking: what it does
// not take at once waits here, the relay reads no more of the user's input
// until it has gone, and the shell's output keeps flowing meanwhile.
#pragma once

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

class shell_input_queue final : public output_sink {
public:
    // Twice what one read can hold. The relay reads standard input only
    // while nothing waits here, and never more than the queue can then take
    // once translated (typed_bytes_fitting), so it never overflows.
    static constexpr std::size_t capacity = 2 * relay_buffer_size;

    // `master_fd` must be non-blocking.
    explicit shell_input_queue(int master_fd) : fd_(master_fd) {}

    // Writes what the master takes now and keeps the rest, in order. False
    // after a failure (told as "ttyxlat: write to the shell: ..."), or when the bytes do
    // not fit (which the relay's reads rule out).
    bool write_bytes(const unsigned char* bytes, std::size_t count) override;
    // True while bytes wait: the relay waits for the master to take more
    // instead of reading the user's input.
    bool pending() const { return start_ < end_; }
    // Writes what the master takes of the waiting bytes. False after a failure.
    bool write_pending();

private:
    int fd_;
    unsigned char queued_[capacity];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace ttyxlat
