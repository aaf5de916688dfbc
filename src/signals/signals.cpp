#include "signals/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "diagnostics/messages.h"
#include "terminal/terminal_modes.h"

namespace ttyxlat {

namespace {

// Default action: end the process. The real-time signals join them below.
// SIGPWR and SIGSTKFLT are Linux's alone.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
                                  SIGPWR,
#endif
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};
// Default action: end the process with a core dump.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Handled without ending anything.
constexpr int request_signals[] = {SIGCHLD, SIGWINCH, SIGCONT, SIGTSTP};

// The session the handlers act on: a handler takes no arguments, so this is
// the one way in. Set by install_signal_handlers, cleared at the very end.
terminal_session* handled_session = nullptr;

// Room to run the fault handler on when the fault was a stack overflow.
alignas(16) unsigned char fault_stack[64 * 1024];

void wake_relay(const signal_flags& signals) {
    if (signals.wake_write_fd < 0) return;
    char byte = 1;
    ssize_t ignored = write(signals.wake_write_fd, &byte, 1);  // a full pipe already wakes it
    (void)ignored;
}

// The shell's end as a process exit status, as shells report it.
int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
    return set;
}

enum class restart { after_handler, never };

void set_handler(int sig, void (*handler)(int), restart rule) {
    struct sigaction action {};
    action.sa_handler = handler;
    // An ending handler never runs inside another one.
    action.sa_mask = ending_signal_set();
    action.sa_flags = rule == restart::after_handler ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

bool has_default_action(int sig) {
    struct sigaction current {};
    return sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

void set_fault_handler(int sig) {
    struct sigaction action {};
    action.sa_handler = on_fault_signal;
    sigfillset(&action.sa_mask);
    // The default action is back as the handler starts: the signal raised
    // again at its end, or the fault met again, ends the process.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigaction(sig, &action, nullptr);
}

void make_fault_stack() {
    stack_t current{};
    // A stack set up by someone else (a sanitizer) stays theirs.
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    stack_t ours{};
    ours.ss_sp = fault_stack;
    ours.ss_size = sizeof fault_stack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

bool ends_session(int sig) {
    for (int ending : ending_signals)
        if (sig == ending) return true;
#ifdef SIGRTMIN
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
#else
    return false;
#endif
}

void install_signal_handlers(terminal_session& session) {
    signal_flags& signals = session.signals;
    if (signals.wake_read_fd < 0) {
        int wake_pipe[2];
        if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            signals.wake_read_fd = wake_pipe[0];
            signals.wake_write_fd = wake_pipe[1];
        }
    }
    handled_session = &session;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Interrupting these would only cost work: a write to the user must go
    // on when the shell ends or the window changes.
    set_handler(SIGCHLD, on_child_exit, restart::after_handler);
    set_handler(SIGWINCH, on_window_change, restart::after_handler);
    set_handler(SIGCONT, on_continue, restart::after_handler);
    set_handler(SIGTSTP, on_stop_request, restart::after_handler);
    for (int sig : ending_signals) set_handler(sig, on_fatal_signal, restart::never);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_handler(sig, on_fatal_signal, restart::never);
#endif
    make_fault_stack();
    for (int sig : fault_signals)
        if (has_default_action(sig)) set_fault_handler(sig);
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
    terminal_session* session = handled_session;
    if (!session) return;
    int saved_errno = errno;
    // Only the shell's end ends the relay: a child we inherited through exec
    // (the writer of a process substitution that gave the map file) may end
    // at any time.
    bool shell_ended = false;
    int status;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
        // The status stays unknown when the relay ends for another reason.
        if (pid == session->shell.child_pid) {
            shell_ended = true;
            int exit_status = exit_status_of(status);
            if (exit_status >= 0) session->signals.shell_exit_status = exit_status;
        }
    }
    if (shell_ended) {
        session->signals.child_exited = 1;
        session->signals.stop_requested = 1;
        wake_relay(session->signals);
    }
    errno = saved_errno;
}

void on_window_change(int) {
    terminal_session* session = handled_session;
    if (!session) return;
    int saved_errno = errno;
    // The relay copies the size: a handler that did could meet the
    // pseudo-terminal half closed, and its messages half written.
    session->signals.window_changed = 1;
    wake_relay(session->signals);
    errno = saved_errno;
}

void on_continue(int) {
    terminal_session* session = handled_session;
    if (!session) return;
    int saved_errno = errno;
    session->signals.continue_requested = 1;
    wake_relay(session->signals);
    errno = saved_errno;
}

void on_stop_request(int) {
    terminal_session* session = handled_session;
    if (!session) return;
    int saved_errno = errno;
    session->signals.suspend_requested = 1;
    wake_relay(session->signals);
    errno = saved_errno;
}

void on_fatal_signal(int sig) {
    terminal_session* session = handled_session;
    if (!session || session->signals.fatal_signal) return;
    int saved_errno = errno;
    // Told once the terminal is given back: written now, the message could
    // wait on a reader that takes nothing, or stop a background ttyxlat
    // (TOSTOP) inside the handler, and it would land on a raw terminal.
    session->signals.fatal_signal = sig;
    session->signals.stop_requested = 1;
    wake_relay(session->signals);
    errno = saved_errno;
}

void on_fault_signal(int sig) {
    // Nothing in the process can be trusted any more but the saved modes.
    if (terminal_session* session = handled_session) restore_terminal_modes(session->user);
    // Blocked while the handler runs, so it ends the process on return,
    // also when it was sent rather than met.
    raise(sig);
}

void settle_signals_for_exit() {
    sigset_t settled = ending_signal_set();
    for (int sig : request_signals) sigaddset(&settled, sig);
    sigprocmask(SIG_BLOCK, &settled, nullptr);
    handled_session = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void clear_signal_wakeups(const signal_flags& signals) {
    char bytes[64];
    while (signals.wake_read_fd >= 0 && read(signals.wake_read_fd, bytes, sizeof bytes) > 0) {
    }
}

void tell_fatal_signal(int sig, bool start_new_line) {
    char message[64];
    const char* end = line_end();
    const int length = std::snprintf(message, sizeof message, "%sttyxlat is catching signal %d%s",
                                     start_new_line ? end : "", sig, end);
    write_while_ending(2, message, static_cast<std::size_t>(length));
}

void end_on_broken_pipe() { signal(SIGPIPE, SIG_DFL); }

}  // namespace ttyxlat
