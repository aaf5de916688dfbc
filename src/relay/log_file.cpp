#include "relay/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

void refuse(const char* path, const char* reason, const char* consequence = "") {
    warn("no debug log: %s: %s%s", path, reason, consequence);
}

}  // namespace

int open_debug_log(const char* path) {
    // O_NONBLOCK: a FIFO without a reader must not hold up the start.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP) refuse(path, "a symbolic link");
        else if (error == ENXIO) refuse(path, "not a regular file");
        else refuse(path, std::strerror(error));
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
        refuse(path, reason);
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
        refuse(path_, written < 0 ? std::strerror(errno) : "nothing written", "; logging stops");
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

}  // namespace ttyxlat
