// Starting the program under test in a child of the test, and reading how it
// ended: shared by every session kind in tests/support.
#pragma once

#include <sys/types.h>

#include <functional>

#include "support/pty_session.h"

namespace ttyxlat::testing {

// Throws with `what` and the text of errno.
[[noreturn]] void fail(const char* what);

// The program's world in the child, as after a fork.
struct child_start {
    const char* program;
    char* const* argv;
    int terminal_fd = -1;  // becomes the controlling terminal; -1: none
    int input_fd;
    int output_fd;
    int error_fd;
};

// In a forked child: the program starts as from a login shell, with default
// signal actions, nothing blocked, a session of its own and no descriptor
// but 0, 1 and 2 (from the start's descriptors); `before_exec` runs last.
// Never returns: the child exits with 127 when exec fails.
[[noreturn]] void exec_child(const child_start& start, const std::function<void()>& before_exec = {});

// How a wait status ended the program.
exit_result exit_result_of(int wait_status);

// Ends a child that overran its time, and reaps it.
void kill_and_reap(pid_t pid);

}  // namespace ttyxlat::testing
