// The signal handling that needs no terminal: which signals end the session
// and which keep their action, only the shell's end stops the relay, and a
// fatal signal leaves standard output and error unable to block until the
// end of the run.
#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty/pty_state.h"
#include "pty/signals.h"

namespace ttyxlat {
namespace {

pid_t ended_child() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // ended, not reaped
    return pid;
}

TEST(ChildExit, only_the_shells_end_stops_the_relay) {
    stop_requested = 0;
    child_exited = 0;
    session_terminals.child_pid = ended_child();
    const pid_t other = ended_child();
    ASSERT_NE(other, session_terminals.child_pid);
    // Reaps both; the shell's end is the one that counts.
    on_child_exit(SIGCHLD);
    EXPECT_EQ(stop_requested, 1);
    EXPECT_EQ(child_exited, 1);

    stop_requested = 0;
    child_exited = 0;
    ended_child();
    on_child_exit(SIGCHLD);
    EXPECT_EQ(stop_requested, 0);
    EXPECT_EQ(child_exited, 0);
    session_terminals.child_pid = 0;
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

TEST(InstalledHandlers, end_the_session_only_on_signals_that_would_kill) {
    // As a careless parent might leave them: job-control stops ignored and
    // blocked would let a background ttyxlat change the terminal.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTTOU);
    sigaddset(&job_control, SIGTTIN);
    sigprocmask(SIG_BLOCK, &job_control, nullptr);
    // What the process had before (a sanitizer may have set fault handlers).
    const std::vector<int> left_alone = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGURG, SIGRTMIN, SIGRTMAX};
    std::vector<void (*)(int)> before;
    for (int sig : left_alone) before.push_back(action_of(sig).sa_handler);
    install_signal_handlers();

    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        const struct sigaction action = action_of(sig);
        EXPECT_EQ(action.sa_handler, on_fatal_signal);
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
    }
    // The kernel's stop for a background process that touches the terminal.
    for (int sig : {SIGTTOU, SIGTTIN}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        EXPECT_EQ(action_of(sig).sa_handler, SIG_DFL);
        EXPECT_FALSE(is_blocked(sig));
    }
    // Faults, urgent data and real-time signals keep their own actions.
    for (std::size_t i = 0; i < left_alone.size(); ++i) {
        SCOPED_TRACE(left_alone[i]);
        EXPECT_EQ(action_of(left_alone[i]).sa_handler, before[i]);
    }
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
        stop_requested = 0;
        fatal_signal_caught = 0;
        install_signal_handlers();  // notes the descriptors' flags
    }
    void TearDown() override {
        for (int fd : {1, 2}) {
            dup2(saved_[fd - 1], fd);
            close(saved_[fd - 1]);
            close(pipes_[fd - 1][0]);
            close(pipes_[fd - 1][1]);
        }
        sigset_t every;
        sigfillset(&every);
        sigprocmask(SIG_UNBLOCK, &every, nullptr);
        stop_requested = 0;
        fatal_signal_caught = 0;
    }

    std::string error_text() {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(pipes_[1][0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    static bool non_blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

    int saved_[2] = {-1, -1};
    int pipes_[2][2] = {{-1, -1}, {-1, -1}};
};

TEST_F(MessageDescriptors, the_first_fatal_signal_is_told_asks_to_stop_and_leaves_nothing_to_block) {
    on_fatal_signal(SIGTERM);
    EXPECT_EQ(error_text(), "ttyxlat is catching signal 15\n");
    EXPECT_EQ(stop_requested, 1);
    EXPECT_EQ(fatal_signal_caught, 1);
    EXPECT_TRUE(non_blocking(1));
    EXPECT_TRUE(non_blocking(2));

    // A second one changes nothing: the shut-down is not cut short.
    on_fatal_signal(SIGINT);
    EXPECT_EQ(error_text(), "");
    EXPECT_EQ(action_of(SIGINT).sa_handler, on_fatal_signal);
    EXPECT_EQ(action_of(SIGTERM).sa_handler, on_fatal_signal);

    // At the end the descriptors block again, for whoever shares them, and
    // a fatal signal waits for the exit.
    settle_signals_for_exit();
    EXPECT_FALSE(non_blocking(1));
    EXPECT_FALSE(non_blocking(2));
    EXPECT_TRUE(is_blocked(SIGTERM));
    EXPECT_FALSE(is_blocked(SIGCHLD));
}

TEST_F(MessageDescriptors, without_a_fatal_signal_the_end_leaves_them_alone) {
    fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK);  // as the user had it
    install_signal_handlers();
    settle_signals_for_exit();
    EXPECT_FALSE(non_blocking(1));
    EXPECT_TRUE(non_blocking(2));
    EXPECT_EQ(error_text(), "");
}

}  // namespace
}  // namespace ttyxlat
