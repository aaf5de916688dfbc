// The staging buffer shared by both directions of the relay, and the sink
// that staged bytes are flushed to.
#pragma once

#include <cstddef>
#include <cstring>

namespace ttyxlat {

constexpr int relay_buffer_size = 32768;
constexpr int staging_limit = relay_buffer_size - 1;  // most bytes ever staged

struct staging_area;

// Where flushed bytes go: a descriptor in the program, a recorder in tests.
class output_sink {
public:
    virtual ~output_sink() = default;
    // Writes all `count` bytes; false when the destination failed for good.
    virtual bool write_bytes(const unsigned char* bytes, std::size_t count) = 0;
};

struct staging_area {
    // At most staging_limit bytes are staged; the few bytes of slack let the
    // output filter copy a replacement with one fixed move (4 bytes of
    // UTF-8, 8 of a cell in the terminal's bytes) even at the limit.
    static constexpr int copy_slack = 8;
    unsigned char staging_buffer[relay_buffer_size + copy_slack];
    int staged = 0;
};

// Writes the staged bytes to `sink` and empties the buffer. False when the
// sink failed.
bool flush_staged(staging_area& staging, output_sink& sink);

// Appends `count` bytes (at most staging_limit); when they would carry
// the buffer past its limit, what is staged is written to `sink` first, so
// the bytes leave in order and none twice. False when that write failed.
inline bool stage_bytes(staging_area& staging, output_sink& sink, const unsigned char* bytes, int count) {
    if (staging.staged + count > staging_limit && staging.staged > 0 && !flush_staged(staging, sink))
        return false;
    std::memcpy(staging.staging_buffer + staging.staged, bytes, static_cast<std::size_t>(count));
    staging.staged += count;
    return true;
}

inline bool stage_byte(staging_area& staging, output_sink& sink, unsigned char b) {
    if (staging.staged == staging_limit && !flush_staged(staging, sink)) return false;
    staging.staging_buffer[staging.staged++] = b;
    return true;
}

}  // namespace ttyxlat
