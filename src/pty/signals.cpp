#include "pty/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"

namespace ttyxlat {

namespace {

constexpr int last_handled_signal = 63;

int wake_pipe[2] = {-1, -1};

void wake_relay() {
    if (wake_pipe[1] < 0) return;
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);  // a full pipe already wakes it
    (void)ignored;
}

// The shell's end as a process exit status, as shells report it.
int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);  // fails for SIGKILL, SIGSTOP and libc's own: ignored
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    set_handler(SIGCHLD, on_child_exit);
    set_handler(SIGWINCH, on_window_change);
    set_handler(SIGCONT, on_continue);
    for (int sig = 1; sig <= last_handled_signal; ++sig) {
        if (sig == SIGCHLD || sig == SIGWINCH || sig == SIGCONT) continue;
        set_handler(sig, on_fatal_signal);
    }
}

held_signals::held_signals() {
    sigset_t fatal_signals;
    sigfillset(&fatal_signals);
    // Not these: their default actions are harmless, and a child we did not
    // start (one inherited through exec) ending now is no reason to stop.
    sigdelset(&fatal_signals, SIGCHLD);
    sigdelset(&fatal_signals, SIGWINCH);
    sigprocmask(SIG_BLOCK, &fatal_signals, &previous_mask_);
}

held_signals::~held_signals() { sigprocmask(SIG_SETMASK, &previous_mask_, nullptr); }

void on_child_exit(int) {
    int saved_errno = errno;
    // Only the shell's end ends the relay: a child we inherited through exec
    // (the writer of a process substitution that gave the map file) may end
    // at any time.
    bool shell_ended = false;
    int status;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
        // The status stays unknown when the relay ends for another reason.
        if (pid == session_terminals.child_pid) {
            shell_ended = true;
            int exit_status = exit_status_of(status);
            if (exit_status >= 0) shell_exit_status = exit_status;
        }
    }
    if (shell_ended) {
        child_exited = 1;
        stop_requested = 1;
        wake_relay();
    }
    errno = saved_errno;
}

void on_window_change(int) {
    int saved_errno = errno;
    // After the hang-up there is no pseudo-terminal left to resize.
    if (!session_terminals.no_tty && session_terminals.master_fd >= 0) copy_window_size();
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    continue_requested = 1;
    wake_relay();
    errno = saved_errno;
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    // "ttyxlat is catching signal N\n", formatted without stdio.
    char message[64] = "ttyxlat is catching signal ";
    std::size_t length = sizeof "ttyxlat is catching signal " - 1;
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(sig);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) message[length++] = digits[--count];
    message[length++] = '\n';
    ssize_t ignored = write(2, message, length);
    (void)ignored;
    // A broken pipe on standard output is no request to stop at once: it
    // comes from our own writes, and killing us then would leave the
    // terminal raw. From here on it makes those writes fail instead.
    for (int other = 1; other <= last_handled_signal; ++other)
        set_handler(other, other == SIGPIPE ? SIG_IGN : SIG_DFL);
    stop_requested = 1;
    wake_relay();
    errno = saved_errno;
}

int signal_wake_fd() { return wake_pipe[0]; }

void clear_signal_wakeups() {
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace ttyxlat

namespace ttyxlat {

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace ttyxlat
