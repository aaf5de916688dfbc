#include "pty/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"
#include "pty/safe_messages.h"

namespace ttyxlat {

namespace {

constexpr int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Standard output and standard error: their file status flags before the
// first fatal signal made them non-blocking (-1: not known).
constexpr int message_descriptors[] = {1, 2};
int descriptor_flags[2] = {-1, -1};
volatile sig_atomic_t made_non_blocking = 0;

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

sigset_t fatal_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : fatal_signals) sigaddset(&set, sig);
    return set;
}

enum class restart { after_handler, never };

void set_handler(int sig, void (*handler)(int), restart rule) {
    struct sigaction action {};
    action.sa_handler = handler;
    // A fatal handler never runs inside another one.
    action.sa_mask = fatal_signal_set();
    action.sa_flags = rule == restart::after_handler ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    for (int i = 0; i < 2; ++i) descriptor_flags[i] = fcntl(message_descriptors[i], F_GETFL);
    // Interrupting these would only cost work: a write to the user must go
    // on when the shell ends or the window changes.
    set_handler(SIGCHLD, on_child_exit, restart::after_handler);
    set_handler(SIGWINCH, on_window_change, restart::after_handler);
    set_handler(SIGCONT, on_continue, restart::after_handler);
    set_handler(SIGTSTP, on_stop_request, restart::after_handler);
    for (int sig : fatal_signals) set_handler(sig, on_fatal_signal, restart::never);
    // Whoever started us may have left these ignored or blocked; the kernel
    // would then let a background ttyxlat change the terminal.
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTTOU);
    sigaddset(&job_control, SIGTTIN);
    sigprocmask(SIG_UNBLOCK, &job_control, nullptr);
}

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

void on_stop_request(int) {
    int saved_errno = errno;
    suspend_requested = 1;
    wake_relay();
    errno = saved_errno;
}

void on_fatal_signal(int sig) {
    if (fatal_signal_caught) return;
    int saved_errno = errno;
    // Before the message, so that it cannot wait either.
    for (int i = 0; i < 2; ++i)
        if (descriptor_flags[i] >= 0) fcntl(message_descriptors[i], F_SETFL, descriptor_flags[i] | O_NONBLOCK);
    made_non_blocking = 1;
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
    message[length] = '\0';
    write_text(message);
    fatal_signal_caught = 1;
    stop_requested = 1;
    wake_relay();
    errno = saved_errno;
}

void stop_as_asked() {
    set_handler(SIGTSTP, SIG_DFL, restart::after_handler);
    raise(SIGTSTP);  // not blocked here: the stop happens before raise returns
    set_handler(SIGTSTP, on_stop_request, restart::after_handler);
}

void settle_signals_for_exit() {
    sigset_t fatal = fatal_signal_set();
    sigprocmask(SIG_BLOCK, &fatal, nullptr);
    if (!made_non_blocking) return;
    for (int i = 0; i < 2; ++i)
        if (descriptor_flags[i] >= 0) fcntl(message_descriptors[i], F_SETFL, descriptor_flags[i]);
    made_non_blocking = 0;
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
