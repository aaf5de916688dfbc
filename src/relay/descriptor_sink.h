// Writing staged bytes to a descriptor: the user's terminal or the master side.
#pragma once

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

// Writes all `count` bytes, continuing after short writes. Interrupted
// writes are retried, and a descriptor that would block is waited on until
// it takes bytes or a fatal signal asks to stop. Any other failure is reported with
// perror("write") and gives false.
bool write_all(int fd, const unsigned char* bytes, std::size_t count);

class descriptor_sink final : public output_sink {
public:
    explicit descriptor_sink(int fd) : fd_(fd) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        return write_all(fd_, bytes, count);
    }

private:
    int fd_;
};

}  // namespace ttyxlat
