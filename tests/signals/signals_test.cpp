// The signal handling that needs no terminal: which signals end the session,
// which are faults and which keep their action, only the shell's end stops
// the relay, and a signal that ends the session is told afterwards without
// touching the descriptors other processes share.
#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session/session_state.h"
#include "signals/signals.h"

namespace ttyxlat {
namespace {

pid_t ended_child() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // ended, not reaped
    return pid;
}

struct sigaction action_of(int sig) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current;
}

bool is_blocked(int sig) {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

void unblock_every_signal() {
    sigset_t every;
    sigfillset(&every);
    sigprocmask(SIG_UNBLOCK, &every, nullptr);
}

TEST(ChildExit, only_the_shells_end_stops_the_relay) {
    // Held, so that the handler is called here and not as the children end.
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    terminal_session session;
    install_signal_handlers(session);
    session.shell.child_pid = ended_child();
    const pid_t other = ended_child();
    ASSERT_NE(other, session.shell.child_pid);
    // Reaps both; the shell's end is the one that counts.
    on_child_exit(SIGCHLD);
    EXPECT_EQ(session.signals.stop_requested, 1);
    EXPECT_EQ(session.signals.child_exited, 1);
    EXPECT_EQ(session.signals.shell_exit_status, 0);

    session.signals = signal_flags{};
    ended_child();
    on_child_exit(SIGCHLD);
    EXPECT_EQ(session.signals.stop_requested, 0);
    EXPECT_EQ(session.signals.child_exited, 0);
    settle_signals_for_exit();
    unblock_every_signal();
}

TEST(InstalledHandlers, end_the_session_on_every_signal_that_would_end_the_process) {
    // As a careless parent might leave them: job-control stops ignored and
    // blocked would let a background ttyxlat change the terminal.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTTOU);
    sigaddset(&job_control, SIGTTIN);
    sigprocmask(SIG_BLOCK, &job_control, nullptr);
    // What the process had before: a sanitizer may have set fault handlers.
    const std::vector<int> faults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
    std::vector<bool> fault_was_default;
    for (int sig : faults) fault_was_default.push_back(action_of(sig).sa_handler == SIG_DFL);
    const auto urgent_before = action_of(SIGURG).sa_handler;
    terminal_session session;
    install_signal_handlers(session);

    std::vector<int> ending = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                               SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
    for (int sig : ending) {
        SCOPED_TRACE(sig);
        const struct sigaction action = action_of(sig);
        EXPECT_EQ(action.sa_handler, on_fatal_signal);
        EXPECT_TRUE(ends_session(sig));
        // A write blocked on a reader that takes nothing must return.
        EXPECT_EQ(action.sa_flags & SA_RESTART, 0);
    }
    struct handled_case {
        int sig;
        void (*handler)(int);
    };
    for (const handled_case& c : {handled_case{SIGCHLD, on_child_exit}, handled_case{SIGWINCH, on_window_change},
                                  handled_case{SIGCONT, on_continue}, handled_case{SIGTSTP, on_stop_request}}) {
        SCOPED_TRACE(sigabbrev_np(c.sig));
        const struct sigaction action = action_of(c.sig);
        EXPECT_EQ(action.sa_handler, c.handler);
        EXPECT_NE(action.sa_flags & SA_RESTART, 0);
        EXPECT_FALSE(ends_session(c.sig));
    }
    // The kernel's stop for a background process that touches the terminal.
    for (int sig : {SIGTTOU, SIGTTIN}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        EXPECT_EQ(action_of(sig).sa_handler, SIG_DFL);
        EXPECT_FALSE(is_blocked(sig));
    }
    // A fault gives the terminal back and then takes its default action; one
    // that someone else handles already stays theirs.
    for (std::size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(sigabbrev_np(faults[i]));
        const struct sigaction action = action_of(faults[i]);
        if (fault_was_default[i]) {
            EXPECT_EQ(action.sa_handler, on_fault_signal);
            EXPECT_NE(action.sa_flags & SA_RESETHAND, 0);
        } else {
            EXPECT_NE(action.sa_handler, on_fault_signal);
        }
        EXPECT_FALSE(ends_session(faults[i]));
    }
    EXPECT_EQ(action_of(SIGURG).sa_handler, urgent_before);
    settle_signals_for_exit();
    unblock_every_signal();
}

// Standard output and error on pipes of the test's for the time of a case.
class MessageDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        for (int fd : {1, 2}) {
            saved_[fd - 1] = dup(fd);
            ASSERT_EQ(pipe2(pipes_[fd - 1], O_CLOEXEC), 0);
            ASSERT_EQ(dup2(pipes_[fd - 1][1], fd), fd);
            fcntl(pipes_[fd - 1][0], F_SETFL, O_NONBLOCK);
        }
        install_signal_handlers(session_);
    }
    void TearDown() override {
        settle_signals_for_exit();
        for (int fd : {1, 2}) {
            dup2(saved_[fd - 1], fd);
            close(saved_[fd - 1]);
            close(pipes_[fd - 1][0]);
            close(pipes_[fd - 1][1]);
        }
        unblock_every_signal();
    }

    std::string error_text() {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(pipes_[1][0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    static int status_flags(int fd) { return fcntl(fd, F_GETFL); }

    terminal_session session_;
    int saved_[2] = {-1, -1};
    int pipes_[2][2] = {{-1, -1}, {-1, -1}};
};

TEST_F(MessageDescriptors, the_first_ending_signal_is_kept_and_told_later_without_touching_the_descriptors) {
    const int flags[2] = {status_flags(1), status_flags(2)};
    on_fatal_signal(SIGTERM);
    EXPECT_EQ(session_.signals.stop_requested, 1);
    EXPECT_EQ(session_.signals.fatal_signal, SIGTERM);
    // Nothing written from the handler, nothing changed on what others share.
    EXPECT_EQ(error_text(), "");
    EXPECT_EQ(status_flags(1), flags[0]);
    EXPECT_EQ(status_flags(2), flags[1]);

    // A second one changes nothing: the shut-down is not cut short.
    on_fatal_signal(SIGINT);
    EXPECT_EQ(session_.signals.fatal_signal, SIGTERM);
    EXPECT_EQ(action_of(SIGINT).sa_handler, on_fatal_signal);

    tell_fatal_signal(session_.signals.fatal_signal, false);
    EXPECT_EQ(error_text(), "ttyxlat is catching signal 15\n");
    // After output that left its line open, on a line of its own.
    tell_fatal_signal(session_.signals.fatal_signal, true);
    EXPECT_EQ(error_text(), "\nttyxlat is catching signal 15\n");

    // At the end the signals that would reach the session wait for the exit.
    settle_signals_for_exit();
    for (int sig : {SIGTERM, SIGRTMIN, SIGCHLD, SIGWINCH}) EXPECT_TRUE(is_blocked(sig)) << sig;
    on_fatal_signal(SIGHUP);  // no session to act on any more
}

// The handler only asks: the relay copies the size, so no ioctl or message
// can happen inside a handler (the master side here is no terminal at all).
TEST_F(MessageDescriptors, a_window_change_asks_the_relay_and_wakes_it) {
    int master_side[2];
    ASSERT_EQ(pipe(master_side), 0);
    session_.shell.master_fd = master_side[1];
    on_window_change(SIGWINCH);
    EXPECT_EQ(session_.signals.window_changed, 1);
    EXPECT_EQ(session_.signals.stop_requested, 0);
    char byte;
    EXPECT_EQ(read(session_.signals.wake_read_fd, &byte, 1), 1);
    EXPECT_EQ(error_text(), "");
    session_.shell.master_fd = -1;
    close(master_side[0]);
    close(master_side[1]);
}

TEST_F(MessageDescriptors, the_message_to_a_reader_that_takes_nothing_is_dropped_within_a_bounded_time) {
    // Fill standard error's pipe: nobody reads it.
    fcntl(pipes_[1][1], F_SETFL, O_NONBLOCK);
    const std::string block(65536, 'x');
    while (write(pipes_[1][1], block.data(), block.size()) > 0) {
    }
    fcntl(pipes_[1][1], F_SETFL, 0);
    const int flags = status_flags(2);
    tell_fatal_signal(SIGTERM, false);  // returns: the test would hang otherwise
    EXPECT_EQ(status_flags(2), flags);
}

}  // namespace
}  // namespace ttyxlat
