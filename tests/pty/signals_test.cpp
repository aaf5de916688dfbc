// The signal handling that needs no terminal: held signals arrive when
// released, and after a fatal signal a broken pipe no longer kills.
#include <fcntl.h>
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
