// Writing staged bytes to a descriptor: the user's terminal or the master side.
#pragma once

#include <cstddef>

#include "bytes/staging.h"
#include "pty/session_state.h"

namespace ttyxlat {

enum class write_failure { reported, quiet };

// Writes all `count` bytes, continuing after short writes. Interrupted
// writes are retried, and a descriptor that would block is waited on until
// it takes bytes. Once a signal has asked ttyxlat to end
// (signals.fatal_signal) what is left is dropped (false, without a
// message): the signal interrupts a blocked write, and none is begun after
// it. Any other failure gives false, with "ttyxlat: write: ..." unless
// `quiet`.
bool write_all(int fd, const unsigned char* bytes, std::size_t count, const signal_flags& signals,
               write_failure failure = write_failure::reported);

class descriptor_sink final : public output_sink {
public:
    descriptor_sink(int fd, const signal_flags& signals) : fd_(fd), signals_(signals) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        return write_all(fd_, bytes, count, signals_);
    }

private:
    int fd_;
    const signal_flags& signals_;
};

}  // namespace ttyxlat
