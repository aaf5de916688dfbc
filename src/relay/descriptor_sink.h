// Writing staged bytes to a descriptor: the user's terminal or the master side.
#pragma once

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

enum class write_failure { reported, quiet };

// Writes all `count` bytes, continuing after short writes. Interrupted
// writes are retried, and a descriptor that would block is waited on until
// it takes bytes; after a fatal signal neither happens and the rest is
// dropped (false, without a message). Any other failure gives false, with
// perror("write") unless `quiet`.
bool write_all(int fd, const unsigned char* bytes, std::size_t count,
               write_failure failure = write_failure::reported);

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
