#include "relay/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pty/safe_messages.h"

namespace ttyxlat {

namespace {

void refuse(const char* path, const char* reason, const char* line_end) {
    write_text("ttyxlat: no debug log: ");
    write_text(path);
    write_text(": ");
    write_text(reason);
    write_text(line_end);
}

}  // namespace

int open_debug_log(const char* path) {
    // O_NONBLOCK: a FIFO without a reader must not hold up the start.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP) refuse(path, "a symbolic link", "\n");
        else if (error == ENXIO) refuse(path, "not a regular file", "\n");
        else refuse(path, std::strerror(error), "\n");
        return -1;
    }
    struct stat status;
    const char* reason = nullptr;
    if (fstat(fd, &status) != 0) reason = std::strerror(errno);
    else if (!S_ISREG(status.st_mode)) reason = "not a regular file";
    else if (status.st_uid != getuid()) reason = "owned by another user";
    // Another name for the file (a hard link) may be one the user never
    // meant to write, and a log others can read shows what was typed.
    else if (status.st_nlink > 1) reason = "more than one link";
    else if (status.st_mode & (S_IRWXG | S_IRWXO)) reason = "open to other users";
    if (reason) {
        refuse(path, reason, "\n");
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_APPEND);  // blocking again, still appending
    return fd;
}

bool log_file_sink::write_bytes(const unsigned char* bytes, std::size_t count) {
    if (fd_ < 0) return false;
    while (count > 0) {
        ssize_t written = write(fd_, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // The user's terminal is in the relay's modes: the message brings
        // its own carriage return.
        refuse(path_, written < 0 ? std::strerror(errno) : "nothing written", "; logging stops\r\n");
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

}  // namespace ttyxlat
