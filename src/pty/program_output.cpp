/*
 * Spawns a program with its standard output on a pipe, reads that pipe to its end, then reaps the
 * child and turns its exit status into the result.
 */
#include "pty/program_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ttyxlat {

bool read_program_output(const char* const* arguments, std::string& output, std::string& failure) {
    output.clear();
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both pipe ends are close-on-exec, but the copy dup2 makes on descriptor 1 is not, so the
    // child keeps that one across the exec.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments),
                                     environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the reading starts: while it is open, read never
    // reports end of file.
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        failure = std::string(arguments[0]) + ": " + std::strerror(spawned);
        return false;
    }
    char chunk[8192];
    for (;;) {
        const ssize_t count = read(pipe_ends[0], chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        output.append(chunk, static_cast<std::size_t>(count));
    }
    close(pipe_ends[0]);
    int status = 0;
    // Waiting comes after the reading, since a child that fills the pipe blocks until it is
    // drained.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            failure = std::string("waitpid: ") + std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = std::string(arguments[0]) + " did not succeed";
        return false;
    }
    return true;
}

}  // namespace ttyxlat
