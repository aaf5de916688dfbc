// The signal handling that needs no terminal: held signals arrive when
// released, only the shell's end stops the relay, and after a fatal signal a
// broken pipe no longer kills.
#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "pty/pty_state.h"
#include "pty/signals.h"

namespace ttyxlat {
namespace {

volatile sig_atomic_t arrived = 0;

void count_arrival(int) { arrived = arrived + 1; }

TEST(HeldSignals, a_signal_raised_while_held_arrives_when_released) {
    struct sigaction action {}, previous{};
    action.sa_handler = count_arrival;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    arrived = 0;
    {
        held_signals held;
        raise(SIGUSR2);
        EXPECT_EQ(arrived, 0);
    }
    EXPECT_EQ(arrived, 1);
    // The mask is as it was: the next one arrives at once.
    raise(SIGUSR2);
    EXPECT_EQ(arrived, 2);
    sigaction(SIGUSR2, &previous, nullptr);
}

TEST(HeldSignals, a_child_ending_while_held_is_not_held) {
    sigset_t mask;
    {
        held_signals held;
        sigprocmask(SIG_SETMASK, nullptr, &mask);
        EXPECT_EQ(sigismember(&mask, SIGTERM), 1);
        EXPECT_EQ(sigismember(&mask, SIGCHLD), 0);
        EXPECT_EQ(sigismember(&mask, SIGWINCH), 0);
    }
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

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

void (*handler_of(int sig))(int) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

TEST(FatalSignal, leaves_default_actions_but_ignores_broken_pipes) {
    install_signal_handlers();
    // The handler's message goes to standard error: keep it out of the test's.
    const int saved_error = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, 2);
    on_fatal_signal(SIGTERM);
    dup2(saved_error, 2);
    close(saved_error);
    close(null_fd);

    EXPECT_EQ(stop_requested, 1);
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
    EXPECT_EQ(handler_of(SIGCHLD), SIG_DFL);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    stop_requested = 0;
}

}  // namespace
}  // namespace ttyxlat
