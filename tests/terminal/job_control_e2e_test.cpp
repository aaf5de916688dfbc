// The program as a job of a job-control shell (tests/support/job_shell.cpp):
// in the background of a terminal whose foreground belongs to the shell it
// never changes the terminal's modes; it is stopped instead, and once
// brought to the foreground it sets them and the session goes on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process_state.h"
#include "support/pty_session.h"
#include "support/shell_commands.h"
#include "support/terminal_checks.h"

namespace ttyxlat::testing {
namespace {

constexpr char banner[] = "\r\nttyxlat started with 2304 bytes in tables\r\n";

enum class start { foreground, background };

// The named pipe the job shell acknowledges on, its reading end open (so
// the shell's opening for writing does not wait).
struct acknowledgements {
    acknowledgements() {
        if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open " + path);
    }
    ~acknowledgements() { close(fd); }
    acknowledgements(const acknowledgements&) = delete;
    acknowledgements& operator=(const acknowledgements&) = delete;

    // True once `expected` arrives within five seconds.
    bool wait_for(char expected) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
            char got;
            if (read(fd, &got, 1) == 1) return got == expected;
        }
    }

    temporary_directory directory;
    std::string path = directory.path() + "/acknowledgements";
    int fd = -1;
};

// The job shell on the test's terminal, with the program as its job.
struct job {
    explicit job(start where, std::vector<std::string> arguments = {})
        : session(options(where, acknowledged.path, std::move(arguments))), program(child_of(session.pid(), 5s)) {}

    static run_options options(start where, const std::string& acknowledgements_path,
                               std::vector<std::string> arguments) {
        run_options options;
        options.program = TTYXLAT_JOB_SHELL;
        options.arguments = {where == start::foreground ? "fg" : "bg", acknowledgements_path, TTYXLAT_PROGRAM};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.attributes = cooked_user_terminal();
        return options;
    }

    // As `fg` at the shell's prompt.
    bool bring_to_foreground() {
        if (kill(session.pid(), SIGUSR1) != 0) return false;
        return acknowledged.wait_for('f') && session.foreground_group() == program;
    }

    // As the shell does when its foreground job has stopped: once it has
    // acknowledged, it holds the terminal with its own modes set.
    bool shell_takes_the_terminal_back() {
        if (kill(session.pid(), SIGUSR2) != 0) return false;
        return acknowledged.wait_for('b') && session.foreground_group() == session.pid();
    }

    acknowledgements acknowledged;
    pty_session session;
    pid_t program;
};

const termios user_modes = as_kept_by_kernel(cooked_user_terminal());

void expect_session_goes_on(pty_session& session) {
    std::string typed = shell_output(session, "echo typed-$((2+3))");
    EXPECT_NE(typed.find("typed-5"), std::string::npos) << typed;
    {
        SCOPED_TRACE("the relay's modes");
        expect_same_attributes(session.attributes(), relay_modes_expected(user_modes));
    }
}

void expect_normal_end(job& job) {
    job.session.send("exit\r");
    exit_result result = job.session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);  // the program's, passed on by the job shell
    SCOPED_TRACE("after the end");
    expect_same_attributes(job.session.attributes(), user_modes);
}

TEST(Background, StartWaitsStoppedWithTheTerminalUntouchedUntilForeground) {
    job job(start::background);
    ASSERT_GT(job.program, 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s)) << "it did not wait for the foreground";
    job.session.set_window_size(40, 100);
    job.session.drain_for(300ms);
    EXPECT_EQ(process_state(job.program), 'T');
    {
        SCOPED_TRACE("while it waits in the background");
        expect_same_attributes(job.session.attributes(), user_modes);
    }
    EXPECT_EQ(job.session.output(), "");

    ASSERT_TRUE(job.bring_to_foreground());
    ASSERT_TRUE(job.session.wait_for(banner)) << job.session.output();
    expect_session_goes_on(job.session);
    std::string size = shell_output(job.session, "stty size");
    EXPECT_NE(size.find("40 100\r\n"), std::string::npos) << size;
    expect_normal_end(job);
    EXPECT_EQ(job.session.error_output(), "");
}

// kill -STOP, then kill -CONT while the shell holds the terminal: ttyxlat
// stops again rather than take the terminal, and goes on after fg.
TEST(Background, ContinuedThereWaitsStoppedAndGoesOnAfterForeground) {
    job job(start::foreground);
    ASSERT_TRUE(job.session.wait_for(banner));
    std::size_t from = job.session.output().size();
    job.session.send("echo sta''rted; sleep 1; echo fin''ished\r");
    ASSERT_TRUE(job.session.wait_for("started\r\n", 5s, from));

    ASSERT_EQ(kill(job.program, SIGSTOP), 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s));
    ASSERT_TRUE(job.shell_takes_the_terminal_back());
    expect_same_attributes(job.session.attributes(), user_modes);
    ASSERT_EQ(kill(job.program, SIGCONT), 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s)) << "it went on in the background";
    job.session.set_window_size(30, 90);
    job.session.drain_for(1500ms);  // the command ends meanwhile; its output waits
    EXPECT_EQ(process_state(job.program), 'T');
    {
        SCOPED_TRACE("while it waits in the background");
        expect_same_attributes(job.session.attributes(), user_modes);
    }

    ASSERT_TRUE(job.bring_to_foreground());
    EXPECT_TRUE(job.session.wait_for("finished\r\n", 5s, from)) << job.session.output();
    expect_session_goes_on(job.session);
    std::string size = shell_output(job.session, "stty size");
    EXPECT_NE(size.find("30 90\r\n"), std::string::npos) << size;
    expect_normal_end(job);
    EXPECT_EQ(job.session.error_output(), "");
}

// SIGTSTP sent to ttyxlat (typed, it would go to the shell's program): the
// terminal gets the user's modes back before ttyxlat stops.
TEST(Background, SigtstpGivesTheTerminalBackAndStops) {
    job job(start::foreground);
    ASSERT_TRUE(job.session.wait_for(banner));
    ASSERT_EQ(kill(job.program, SIGTSTP), 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s));
    {
        SCOPED_TRACE("stopped");
        expect_same_attributes(job.session.attributes(), user_modes);
    }
    ASSERT_TRUE(job.shell_takes_the_terminal_back());
    ASSERT_TRUE(job.bring_to_foreground());
    expect_session_goes_on(job.session);
    expect_normal_end(job);
    EXPECT_EQ(job.session.error_output(), "");
}

// kill %1 of a stopped ttyxlat (SIGTERM, then SIGCONT): the session ends
// without ttyxlat taking the terminal, whose modes are the shell's by now.
TEST(Background, EndedThereLeavesTheShellsModes) {
    job job(start::foreground);
    ASSERT_TRUE(job.session.wait_for(banner));
    const pid_t shell = std::stoi(shell_output(job.session, "echo $$"));
    ASSERT_EQ(kill(job.program, SIGSTOP), 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s));
    ASSERT_TRUE(job.shell_takes_the_terminal_back());
    ASSERT_EQ(kill(job.program, SIGTERM), 0);
    ASSERT_EQ(kill(job.program, SIGCONT), 0);
    exit_result result = job.session.wait_exit();
    EXPECT_TRUE(result.exited) << "state " << process_state(job.program);
    EXPECT_EQ(result.status, 0);
    expect_same_attributes(job.session.attributes(), user_modes);
    EXPECT_EQ(job.session.error_output(), "ttyxlat is catching signal 15\n");
    EXPECT_TRUE(process_ends_within(shell, 5s)) << "the shell was not hung up";
}

// Under `stty tostop` a background process that writes to the terminal is
// stopped. Ended there (kill %1), ttyxlat must still end, and leave the
// terminal it shares with the shell blocking as it found it.
TEST(Background, EndedThereUnderTostopEndsAndLeavesTheTerminalsFlags) {
    job job(start::foreground);
    ASSERT_TRUE(job.session.wait_for(banner));
    ASSERT_EQ(kill(job.program, SIGSTOP), 0);
    ASSERT_TRUE(process_stops_within(job.program, 5s));
    ASSERT_TRUE(job.shell_takes_the_terminal_back());
    termios tostop = job.session.attributes();
    tostop.c_lflag |= TOSTOP;
    ASSERT_EQ(tcsetattr(job.session.slave_fd(), TCSANOW, &tostop), 0);

    ASSERT_EQ(kill(job.program, SIGTERM), 0);
    ASSERT_EQ(kill(job.program, SIGCONT), 0);
    exit_result result = job.session.wait_exit();
    EXPECT_TRUE(result.exited) << "state " << process_state(job.program);
    EXPECT_EQ(result.status, 0);
    expect_same_attributes(job.session.attributes(), as_kept_by_kernel(tostop));
    // Standard error is a pipe here: the message is there; the end message
    // to the terminal was left out rather than stop ttyxlat. The job shell
    // would say here that the terminal was left non-blocking.
    EXPECT_EQ(job.session.error_output(), "ttyxlat is catching signal 15\n");
}

}  // namespace
}  // namespace ttyxlat::testing
