// Writing staged bytes to a descriptor: the user's terminal or the master side.
#pragma once

#include <cstddef>

#include "bytes/staging.h"
#include "session/session_state.h"

namespace ttyxlat {

// What came of write_all.
enum class write_outcome { written, dropped, failed };

// Writes all `count` bytes, continuing after short writes. Interrupted
// writes are retried, and a descriptor that would block is waited on until
// it takes bytes. Once a signal has asked ttyxlat to end
// (signals.fatal_signal) what is left is dropped, without a message: the
// signal interrupts a blocked write, and none is begun after it. Any other
// failure is `failed`, after "ttyxlat: <name>: ..." (`name` says what the
// descriptor is).
write_outcome write_all(int fd, const unsigned char* bytes, std::size_t count, const signal_flags& signals,
                        const char* name);

// A descriptor as a byte sink, remembering whether a write failed and
// whether the last byte written ended a line.
class descriptor_sink final : public output_sink {
public:
    descriptor_sink(int fd, const signal_flags& signals, const char* name)
        : fd_(fd), signals_(signals), name_(name) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        if (count > 0) line_open_ = bytes[count - 1] != '\n';
        const write_outcome outcome = write_all(fd_, bytes, count, signals_, name_);
        if (outcome == write_outcome::failed) failed_ = true;
        return outcome == write_outcome::written;
    }
    // A write failed (and was told): what the user was to see is lost.
    bool failed() const { return failed_; }
    // The last byte written ended no line (false before any).
    bool line_open() const { return line_open_; }

private:
    int fd_;
    const signal_flags& signals_;
    const char* name_;
    bool failed_ = false;
    bool line_open_ = false;
};

}  // namespace ttyxlat
