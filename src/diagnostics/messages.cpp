#include "diagnostics/messages.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

// One write per message where the descriptor takes it, so that a line is
// never interleaved with another writer's.
void write_line(const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(2, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to say it
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void append(char* line, std::size_t& length, std::size_t room, const char* text) {
    while (*text && length < room) line[length++] = *text++;
}

void append_number(char* line, std::size_t& length, std::size_t room, int number) {
    char digits[16];
    std::size_t count = 0;
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (number < 0 && length < room) line[length++] = '-';
    while (count > 0 && length < room) line[length++] = digits[--count];
}

// "ttyxlat: ", the formatted text and the error's description if any;
// empty when the text cannot be formatted.
std::string format_message(int error, const char* format, std::va_list arguments) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int text_length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (text_length < 0) return {};
    std::string line = "ttyxlat: ";
    const std::size_t prefix_length = line.size();
    line.resize(prefix_length + static_cast<std::size_t>(text_length) + 1);
    std::vsnprintf(&line[prefix_length], static_cast<std::size_t>(text_length) + 1, format, arguments);
    line.resize(prefix_length + static_cast<std::size_t>(text_length));
    if (error != 0) {
        line += ": ";
        line += std::strerror(error);
    }
    return line;
}

// The message and its line end: on standard error in one write, elsewhere
// through the stream. Keeps errno as it was: a caller may still need it.
void write_message(std::FILE* stream, int error, const char* format, std::va_list arguments) {
    const int saved_errno = errno;
    std::string line = format_message(error, format, arguments);
    if (!line.empty() && stream != stderr) {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stream);
    } else if (!line.empty()) {
        line += line_end();
        write_line(line.data(), line.size());
    }
    errno = saved_errno;
}

volatile sig_atomic_t raw_terminal = 0;

// Standard error is the user's terminal (standard input): a file, a pipe or
// another device given by -o keeps its own line ends.
bool errors_on_users_terminal() {
    struct stat input {}, errors {};
    return fstat(0, &input) == 0 && fstat(2, &errors) == 0 && S_ISCHR(input.st_mode) && S_ISCHR(errors.st_mode) &&
           input.st_rdev == errors.st_rdev;
}

}  // namespace

void note_terminal_raw(bool raw) { raw_terminal = raw && errors_on_users_terminal() ? 1 : 0; }

const char* line_end() { return raw_terminal ? "\r\n" : "\n"; }

void warn(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    write_message(stderr, 0, format, arguments);
    va_end(arguments);
}

void warn_error(int error, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    write_message(stderr, error, format, arguments);
    va_end(arguments);
}

void warn_on(std::FILE* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    write_message(stream, 0, format, arguments);
    va_end(arguments);
}

void warn_error_on(std::FILE* stream, int error, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    write_message(stream, error, format, arguments);
    va_end(arguments);
}

void warn_safely(const char* text, int error) {
    const int saved_errno = errno;
    char line[512];
    constexpr std::size_t room = sizeof line;
    std::size_t length = 0;
    append(line, length, room, "ttyxlat: ");
    append(line, length, room, text);
    if (error != 0) {
        append(line, length, room, ": error ");
        append_number(line, length, room, error);
    }
    // The line end always fits: the text gives way to it.
    const char* end = line_end();
    const std::size_t end_length = std::strlen(end);
    if (length > room - end_length) length = room - end_length;
    append(line, length, room, end);
    write_line(line, length);
    errno = saved_errno;
}

bool messages_share_output() {
    struct stat output {}, errors {};
    return fstat(1, &output) == 0 && fstat(2, &errors) == 0 && output.st_dev == errors.st_dev &&
           output.st_ino == errors.st_ino && output.st_rdev == errors.st_rdev;
}

ending_write write_while_ending(int fd, const char* bytes, std::size_t count) {
    if (write_would_stop(fd)) return ending_write::given_up;
    const std::size_t most = safe_write_size(fd);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (count > 0) {
        const long left = milliseconds_left(start, ending_write_limit_ms);
        if (left <= 0) return ending_write::given_up;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return ending_write::given_up;
        if (ready < 0) return ending_write::failed;
        // A reader gone or a line hung up: nobody is there to tell.
        if (!(writable.revents & POLLOUT)) return ending_write::given_up;
        // No more than the room POLLOUT promises: a blocking write of more
        // could wait for good.
        const ssize_t written = write(fd, bytes, count < most ? count : most);
        if (written < 0 && errno == EINTR) continue;
        // A reader that went away is nobody to tell either.
        if (written < 0) return errno == EPIPE ? ending_write::given_up : ending_write::failed;
        if (written == 0) return ending_write::given_up;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return ending_write::written;
}

}  // namespace ttyxlat
