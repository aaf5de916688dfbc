// The debug log's file: opened once at start-up, written by the relay.
#pragma once

#include <cstddef>

#include "bytes/staging.h"

namespace ttyxlat {

// Opens `path` for appending, close-on-exec so the shell never inherits it,
// creating it with mode 0600 when it does not exist. A symbolic link is not
// followed, and anything but a regular file owned by the user, with one link
// and no permission bits for group or others, is refused, so the log cannot
// be turned against another file nor read by others. -1 after one message
// on standard error ("ttyxlat: no debug log: <path>: <reason>").
int open_debug_log(const char* path);

// Writes the log's text to the opened file. The first failure is reported
// once and every later write refused, so the relay goes on without a log.
class log_file_sink final : public output_sink {
public:
    log_file_sink(int fd, const char* path) : fd_(fd), path_(path) {}
    bool write_bytes(const unsigned char* bytes, std::size_t count) override;

private:
    int fd_;
    const char* path_;
};

}  // namespace ttyxlat
