#include "pty/safe_messages.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ttyxlat {

namespace {

constexpr long ending_write_limit_ms = 200;

// A background process that writes to a terminal with TOSTOP set is stopped
// by the kernel: at the end of a session nobody may be there to continue it.
bool write_would_stop(int fd) {
    termios modes;
    if (tcgetattr(fd, &modes) != 0 || !(modes.c_lflag & TOSTOP)) return false;
    const pid_t foreground = tcgetpgrp(fd);
    return foreground > 0 && foreground != getpgrp();
}

// How much one write may take without waiting once poll says the
// descriptor is writable: a pipe then has room for PIPE_BUF bytes at least,
// a file never waits; a terminal promises room for one byte only.
std::size_t safe_write_size(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode))) return PIPE_BUF;
    return 1;
}

long milliseconds_left(const timespec& start, long limit_ms) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return limit_ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace

void write_text(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

void report_error_safely(const char* prefix, int error) {
    // strerrordesc_np neither allocates nor consults the locale, unlike
    // strerror, so it may be called from a signal handler.
    const char* description = strerrordesc_np(error);
    write_text(prefix);
    write_text(": ");
    write_text(description ? description : "Unknown error");
    write_text("\n");
}

void write_while_ending(int fd, const char* bytes, std::size_t count) {
    if (write_would_stop(fd)) return;
    const std::size_t most = safe_write_size(fd);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (count > 0) {
        const long left = milliseconds_left(start, ending_write_limit_ms);
        if (left <= 0) return;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(writable.revents & POLLOUT)) return;
        // No more than the room POLLOUT promises: a blocking write of more
        // could wait for good.
        const ssize_t written = write(fd, bytes, count < most ? count : most);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

}  // namespace ttyxlat
