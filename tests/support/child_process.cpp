/*
 * Sets up a forked child's signals, session and descriptors before exec; the parent side kills and
 * reaps it or decodes its wait status.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ttyxlat::testing {

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

void exec_child(const child_start& start, const std::function<void()>& before_exec) {
    // Signals the test runner may ignore or block must reach the program as usual.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only a session leader can take a controlling terminal, so this precedes TIOCSCTTY.
    setsid();
    if (start.terminal_fd >= 0) ioctl(start.terminal_fd, TIOCSCTTY, 0);
    dup2(start.input_fd, 0);
    dup2(start.output_fd, 1);
    dup2(start.error_fd, 2);
    // Has to follow the dup2 calls, whose source descriptors above 2 it closes.
    close_range(3, ~0U, 0);
    if (before_exec) before_exec();
    execv(start.program, start.argv);
    // Unlike exit, skips the exit handlers and unflushed stdio buffers inherited from the test
    // process.
    _exit(127);
}

void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

exit_result exit_result_of(int wait_status) {
    exit_result result;
    // Set for death by signal too.
    result.exited = true;
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    return result;
}

}  // namespace ttyxlat::testing
