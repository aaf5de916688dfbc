// A fatal signal while the program waits to write to the user: to a pipe
// nobody reads, or to a terminal held by XOFF. What the reader has not taken
// is dropped; the session ends at once with the terminal restored, the shell
// hung up and the usual exit status.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/process_state.h"
#include "support/pty_session.h"
#include "support/stream_session.h"
#include "support/terminal_checks.h"

namespace ttyxlat::testing {
namespace {

// Generous: a program that stays blocked never ends at all.
constexpr auto end_bound = 5s;

// The shell writes its pid to `path`, then floods its output.
std::string flood_after_pid(const std::string& path) { return "echo $$ > " + path + "; exec yes"; }

pid_t pid_from(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        std::ifstream file(path);
        pid_t pid = -1;
        if (file >> pid && pid > 0) return pid;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(10ms);
    }
}

struct signal_case {
    const char* name;
    int signal;
};

// Test names in CTest show the case name, not a byte dump.
void PrintTo(const signal_case& c, std::ostream* out) { *out << c.name; }

class PipeNobodyReads : public ::testing::TestWithParam<signal_case> {};

TEST_P(PipeNobodyReads, FatalSignalEndsTheSession) {
    temporary_directory directory;
    const std::string pid_file = directory.path() + "/shell.pid";
    stream_options options;
    options.arguments = {"-s", flood_after_pid(pid_file)};
    options.output_to_pipe = true;
    stream_session session(options);
    const pid_t shell = pid_from(pid_file);
    ASSERT_GT(shell, 0);
    // The pipe is full long before this: the program waits in its write.
    std::this_thread::sleep_for(300ms);

    ASSERT_EQ(kill(session.pid(), GetParam().signal), 0);
    stream_exit result = session.wait_exit_unread(end_bound);
    ASSERT_TRUE(result.exit.exited) << "still waiting to write";
    EXPECT_EQ(result.exit.signal, 0);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal " + std::to_string(GetParam().signal) + "\n");
    expect_same_attributes(session.attributes(), session.initial_attributes());
    EXPECT_TRUE(process_ends_within(shell, 5s)) << "the shell was not hung up";
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeNobodyReads,
                         ::testing::Values(signal_case{"SIGTERM", SIGTERM}, signal_case{"SIGHUP", SIGHUP},
                                           signal_case{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// With -x the terminal keeps XON/XOFF: a typed XOFF stops its output while
// the shell floods it.
TEST(TerminalHeldByXoff, FatalSignalEndsTheSession) {
    temporary_directory directory;
    const std::string pid_file = directory.path() + "/shell.pid";
    run_options options;
    options.arguments = {"-x", "-s", flood_after_pid(pid_file)};
    options.attributes = cooked_user_terminal();
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("y\r\ny\r\n"));
    session.send("\x13");
    session.drain_for(300ms);  // what was on its way before the XOFF
    const pid_t shell = pid_from(pid_file);
    ASSERT_GT(shell, 0);

    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    exit_result result = session.wait_exit(end_bound);
    ASSERT_TRUE(result.exited) << "still waiting to write";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(cooked_user_terminal()));
    EXPECT_TRUE(process_ends_within(shell, 5s)) << "the shell was not hung up";
}

}  // namespace
}  // namespace ttyxlat::testing
