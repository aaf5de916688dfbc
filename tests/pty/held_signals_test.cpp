// held_signals: a signal raised while one exists arrives when it goes, not
// before, so start-up can change the terminal and install its handlers as
// one step.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace ttyxlat
