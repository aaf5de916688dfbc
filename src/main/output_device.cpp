#include "main/output_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "diagnostics/messages.h"

namespace ttyxlat {

bool reopen_output(const char* path) {
    // Close-on-exec until it sits on 1 and 2 (dup2 clears the flag there).
    // O_NOCTTY: a session leader without a controlling terminal must not
    // make the output device its own.
    const int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        warn_error(errno, "%s", path);
        return false;
    }
    // O_APPEND: every write lands at the end, whoever else writes the file.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
    std::fflush(stdout);
    std::fflush(stderr);
    if (dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
        const int error = errno;
        close(fd);
        warn_error(error, "%s", path);
        return false;
    }
    // dup2 onto itself keeps close-on-exec: a descriptor that was 1 or 2
    // already must still reach a shell run with exec.
    if (fd > 2) close(fd);
    else fcntl(fd, F_SETFD, 0);
    // The streams on 1 and 2 stay as they were: nothing was written to
    // standard output yet, so its buffering is chosen for the new file at
    // its first write; standard error stays unbuffered.
    return true;
}

}  // namespace ttyxlat
