// The staging buffer shared by both directions of the relay, and the sink
// that staged bytes are flushed to.
#pragma once

#include <cstddef>

namespace ttyxlat {

constexpr int relay_buffer_size = 32768;
constexpr int staging_limit = relay_buffer_size - 1;  // most bytes ever staged

// Where flushed bytes go: a descriptor in the program, a recorder in tests.
class output_sink {
public:
    virtual ~output_sink() = default;
    // Writes all `count` bytes; false when the destination failed for good.
    virtual bool write_bytes(const unsigned char* bytes, std::size_t count) = 0;
};

struct staging_area {
    // At most staging_limit bytes are staged; the few bytes of slack let the
    // output filter copy a replacement with one fixed 4-byte move even at
    // the limit.
    static constexpr int copy_slack = 4;
    unsigned char staging_buffer[relay_buffer_size + copy_slack];
    int staged = 0;
};

// Writes the staged bytes to `sink` and empties the buffer. False when the
// sink failed.
bool flush_staged(staging_area& staging, output_sink& sink);

}  // namespace ttyxlat
