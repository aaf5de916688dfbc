#include "bytes/staging.h"

namespace ttyxlat {

bool flush_staged(staging_area& staging, output_sink& sink) {
    const int count = staging.staged;
    // Emptied even when the write fails: the relay ends then, and no caller
    // may find stale bytes waiting at the front of the buffer.
    staging.staged = 0;
    if (count == 0) return true;
    return sink.write_bytes(staging.staging_buffer, static_cast<std::size_t>(count));
}

}  // namespace ttyxlat
