// The program run on a terminal the test owns: the user's terminal modes and
// their restoring, the shell's side of the pseudo-terminal, window sizes,
// signals, the shell setting and the ways the relay ends.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process_state.h"
#include "support/pty_session.h"
#include "support/shell_commands.h"
#include "support/terminal_checks.h"

namespace ttyxlat::testing {
namespace {

constexpr char banner[] = "\r\nttyxlat started with 2304 bytes in tables\r\n";
// puts("\r\nttyxlat ended.\r") runs after the user's modes are back, so the
// terminal's ONLCR turns each "\n" into "\r\n".
constexpr char end_message_after_onlcr[] = "\r\r\nttyxlat ended.\r\r\n";

constexpr tcflag_t flow_and_cr_flags = ICRNL | IXON | IXOFF;

termios user_terminal() { return cooked_user_terminal(); }

run_options on_user_terminal(std::vector<std::string> arguments = {}) {
    run_options options;
    options.arguments = std::move(arguments);
    options.attributes = user_terminal();
    return options;
}

// The words of `stty -a` output, so "echo" is not found inside "-echo".
bool has_setting(const std::string& stty_output, const std::string& setting) {
    std::istringstream words(stty_output);
    for (std::string word; words >> word;) {
        if (!word.empty() && word.back() == ';') word.pop_back();
        if (word == setting) return true;
    }
    return false;
}

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void expect_normal_end(pty_session& session, const termios& user_modes) {
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ends_with(session.output(), end_message_after_onlcr)) << session.output();
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_modes));
}

TEST(ShellSession, StartsRunsACommandAndEnds) {
    pty_session session({});
    ASSERT_TRUE(session.wait_for("ttyxlat started with 2304 bytes in tables\r\n"));
    session.send("echo hi $((40+2))\r");
    ASSERT_TRUE(session.wait_for("hi 42"));
    session.send("exit\r");
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(session.output().find("ttyxlat ended."), std::string::npos);
    EXPECT_EQ(session.error_output(), "");
}

// --- The user's terminal while the relay runs, and after ---

struct relay_modes_case {
    const char* name;
    std::vector<std::string> arguments;
    tcflag_t cleared_input_flags;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const relay_modes_case& c, std::ostream* out) { *out << c.name; }

class UserTerminalModes : public ::testing::TestWithParam<relay_modes_case> {};

TEST_P(UserTerminalModes, AreRawForTheRelayAndRestoredWholeAfterwards) {
    const relay_modes_case& test_case = GetParam();
    const termios user_modes = user_terminal();
    const termios kept = as_kept_by_kernel(user_modes);
    pty_session session(on_user_terminal(test_case.arguments));
    ASSERT_TRUE(session.wait_for(banner));

    termios expected = kept;
    expected.c_iflag &= ~test_case.cleared_input_flags;
    expected.c_oflag = 0;
    expected.c_lflag = 0;
    {
        SCOPED_TRACE("while the relay runs");
        expect_same_attributes(session.attributes(), expected);
    }

    session.send("exit\r");
    SCOPED_TRACE("after the end");
    expect_normal_end(session, user_modes);
    EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserTerminalModes,
    ::testing::Values(relay_modes_case{"FlowControlOff", {}, flow_and_cr_flags},
                      relay_modes_case{"FlowControlKeptWithX", {"-x"}, ICRNL}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The shell's side of the pseudo-terminal ---

TEST(ShellTerminal, StartsWithTheUsersAttributesAndWindowSize) {
    run_options options = on_user_terminal();
    options.rows = 37;
    options.columns = 101;
    pty_session session(options);
    ASSERT_TRUE(session.wait_for(banner));

    std::string size = shell_output(session, "stty size");
    EXPECT_NE(size.find("37 101\r\n"), std::string::npos) << size;

    std::string settings = shell_output(session, "stty -a");
    for (const char* setting : {"icanon", "echo", "isig", "opost", "onlcr", "icrnl", "ixon", "ixoff", "istrip",
                                "imaxbel", "iutf8", "cstopb", "hupcl", "parodd"}) {
        EXPECT_TRUE(has_setting(settings, setting)) << setting << " in\n" << settings;
    }
    EXPECT_NE(settings.find("speed 9600 baud"), std::string::npos) << settings;
    EXPECT_NE(settings.find("erase = ^H;"), std::string::npos) << settings;
    EXPECT_NE(settings.find("min = 5; time = 3;"), std::string::npos) << settings;

    // The user's own terminal echoes nothing, yet the typed line comes back:
    // the shell's side echoes it.
    EXPECT_EQ(session.attributes().c_lflag, 0u);
    std::size_t from = session.output().size();
    session.send("# typed but never printed\r");
    EXPECT_TRUE(session.wait_for("# typed but never printed", 5s, from));

    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

struct utf8_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* shell_setting;
    bool user_iutf8 = true;  // false: the user's terminal has IUTF8 off, as a serial line has
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const utf8_case& c, std::ostream* out) { *out << c.name; }

class ShellTerminalUtf8 : public ::testing::TestWithParam<utf8_case> {};

TEST_P(ShellTerminalUtf8, IsClearedForEveryCodesetButUtf8) {
    const utf8_case& test_case = GetParam();
    run_options options = on_user_terminal(test_case.arguments);
    if (!test_case.user_iutf8) options.attributes->c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ttyxlat started with "));
    std::string settings = shell_output(session, "stty -a");
    EXPECT_TRUE(has_setting(settings, test_case.shell_setting)) << settings;
    // Nothing else of the user's input flags is lost on the way.
    for (const char* setting : {"icrnl", "ixon", "ixoff", "istrip"})
        EXPECT_TRUE(has_setting(settings, setting)) << setting << " in\n" << settings;
    session.send("exit\r");
    expect_normal_end(session, *options.attributes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellTerminalUtf8,
                         ::testing::Values(utf8_case{"NoCodeset", {}, "iutf8"},
                                           utf8_case{"Iso8859_1", {"-u", "ISO-8859-1"}, "-iutf8"},
                                           utf8_case{"EucJp", {"-u", "EUC-JP"}, "-iutf8"},
                                           utf8_case{"Utf8", {"-u", "UTF-8"}, "iutf8"},
                                           // The shell speaks UTF-8 behind a terminal that does not.
                                           utf8_case{"TerminalCodesetOnSerialLine", {"-t", "ISO-8859-1"}, "iutf8",
                                                     false},
                                           utf8_case{"BothCodesetsOnSerialLine",
                                                     {"-u", "KOI8-R", "-t", "ISO-8859-1"}, "-iutf8", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellTerminal, FollowsAWindowSizeChange) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    EXPECT_NE(shell_output(session, "stty size").find("24 80\r\n"), std::string::npos);
    session.set_window_size(50, 132);
    std::string size = shell_output(session, "stty size");
    EXPECT_NE(size.find("50 132\r\n"), std::string::npos) << size;
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
    EXPECT_EQ(session.error_output(), "");
}

TEST(ShellTerminal, ManyWindowSizeChangesNeitherEndNorStallTheRelay) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    for (unsigned short step = 0; step < 30; ++step) {
        session.set_window_size(static_cast<unsigned short>(20 + step), static_cast<unsigned short>(60 + step));
        session.drain_for(33ms);
    }
    // Were each signal a failed wait costing a second, this would take half a
    // minute; the timeout is generous, not a measure of speed.
    std::string size = shell_output(session, "stty size", 10s);
    EXPECT_NE(size.find("49 89\r\n"), std::string::npos) << size;
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
    EXPECT_EQ(session.error_output(), "");
}

TEST(ShellTerminal, IsTheShellsControllingTerminal) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    std::string name = shell_output(session, "tty");
    EXPECT_TRUE(starts_with(name, "\r\n/dev/pts/") || starts_with(name, "/dev/pts/")) << name;
    std::string via_tty = shell_output(session, "echo via''-dev-tty >/dev/tty");
    EXPECT_NE(via_tty.find("via-dev-tty"), std::string::npos) << via_tty;
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

TEST(ShellTerminal, CtrlCInterruptsTheForegroundCommand) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    std::size_t from = session.output().size();
    session.send("echo sl''eeping; sleep 30\r");
    ASSERT_TRUE(session.wait_for("sleeping\r\n", 5s, from));
    // Give the shell time to hand the terminal to sleep; the byte must then
    // reach the shell's side, not raise SIGINT in the program itself.
    session.drain_for(300ms);
    session.send("\x03");
    std::string answer = shell_output(session, "echo back", 10s);
    EXPECT_NE(answer.find("back"), std::string::npos) << session.output();
    EXPECT_EQ(session.error_output(), "");
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

TEST(ShellTerminal, HasJobControl) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    std::string monitor = shell_output(session, "set -o | grep monitor");
    EXPECT_TRUE(has_setting(monitor, "on")) << monitor;
    std::string jobs = shell_output(session, "sleep 30 & jobs");
    EXPECT_NE(jobs.find("[1]"), std::string::npos) << jobs;
    EXPECT_NE(jobs.find("Running"), std::string::npos) << jobs;
    EXPECT_NE(jobs.find("sleep 30"), std::string::npos) << jobs;
    session.send("kill %1; exit\r");
    expect_normal_end(session, user_terminal());
}

// --- Signals sent to the program ---

struct signal_case {
    const char* name;
    int signal;
    int linux_number;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const signal_case& c, std::ostream* out) { *out << c.name; }

class FatalSignal : public ::testing::TestWithParam<signal_case> {};

TEST_P(FatalSignal, IsReportedAndEndsTheRelayNormally) {
    const signal_case& test_case = GetParam();
    ASSERT_EQ(test_case.signal, test_case.linux_number);
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    pid_t shell = std::stoi(shell_output(session, "echo $$"));
    ASSERT_EQ(kill(session.pid(), test_case.signal), 0);
    expect_normal_end(session, user_terminal());
    EXPECT_EQ(session.error_output(),
              "ttyxlat is catching signal " + std::to_string(test_case.linux_number) + "\n");
    EXPECT_TRUE(process_ends_within(shell, 5s)) << "the shell was not hung up";
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalSignal,
                         ::testing::Values(signal_case{"SIGTERM", SIGTERM, 15}, signal_case{"SIGINT", SIGINT, 2},
                                           signal_case{"SIGHUP", SIGHUP, 1}, signal_case{"SIGQUIT", SIGQUIT, 3},
                                           signal_case{"SIGUSR1", SIGUSR1, 10}, signal_case{"SIGUSR2", SIGUSR2, 12},
                                           signal_case{"SIGPIPE", SIGPIPE, 13}, signal_case{"SIGALRM", SIGALRM, 14},
                                           // Ended the process with the terminal raw, once.
                                           signal_case{"SIGPWR", SIGPWR, 30}, signal_case{"SIGIO", SIGIO, 29},
                                           signal_case{"SIGSTKFLT", SIGSTKFLT, 16},
                                           signal_case{"SIGRTMIN", SIGRTMIN, 34},
                                           signal_case{"SIGRTMAX", SIGRTMAX, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the program has ended, without reaping it.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The test reads nothing while the shell floods the terminal, so the program
// sits blocked in a write to it. A fatal signal still ends the session at
// once, with the terminal restored and the shell hung up, and one sent
// after it does not cut that short.
TEST(FatalSignal, EndsABlockedWriteAndASecondOneChangesNothing) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    const pid_t shell = std::stoi(shell_output(session, "echo $$"));
    session.send("yes\r");
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(has_ended(session.pid())) << session.error_output();
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (session.error_output().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    kill(session.pid(), SIGINT);  // it may have ended already

    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
    EXPECT_TRUE(process_ends_within(shell, 5s)) << "the shell was not hung up";
}

// With standard error on the terminal too: the message comes once the
// terminal has its modes back, so its line end returns the carriage and
// the next prompt starts on a line of its own.
TEST(FatalSignal, MessageOnTheTerminalEndsItsLine) {
    run_options options = on_user_terminal();
    options.arguments.insert(options.arguments.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", TTYXLAT_PROGRAM});
    options.program = "/bin/sh";
    pty_session session(options);
    ASSERT_TRUE(session.wait_for(banner));
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    expect_normal_end(session, user_terminal());
    EXPECT_NE(session.output().find("ttyxlat is catching signal 15\r\n"), std::string::npos) << session.output();
}

// A fault gives the terminal back, then ends the process by the same signal
// (the wait status and a core dump stay). A sanitizer's own fault handler,
// where there is one, is left alone: skip there.
TEST(FaultSignal, GivesTheTerminalBackAndEndsByTheSameSignal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer handles SIGSEGV itself";
#endif
    // No core file written anywhere by this test.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    ASSERT_EQ(kill(session.pid(), SIGSEGV), 0);
    exit_result result = session.wait_exit();
    EXPECT_FALSE(result.exited && result.signal == 0) << "status " << result.status;
    EXPECT_EQ(result.signal, SIGSEGV);
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
}

// Signals whose default action would not end ttyxlat do not end the session.
class HarmlessSignal : public ::testing::TestWithParam<signal_case> {};

TEST_P(HarmlessSignal, LeavesTheSessionRunning) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    ASSERT_EQ(kill(session.pid(), GetParam().signal), 0);
    std::string typed = shell_output(session, "echo typed-$((2+3))");
    EXPECT_NE(typed.find("typed-5"), std::string::npos) << typed;
    EXPECT_EQ(session.error_output(), "");
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmlessSignal,
                         ::testing::Values(signal_case{"SIGURG", SIGURG, 23}, signal_case{"SIGCHLD", SIGCHLD, 17},
                                           signal_case{"SIGCONT", SIGCONT, 18},
                                           signal_case{"SIGWINCH", SIGWINCH, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Banner, end message and exit status ---

TEST(Messages, BannerComesFirstAndEndMessageLast) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    EXPECT_TRUE(starts_with(session.output(), banner)) << session.output();
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

TEST(Messages, QuietRunShowsNeither) {
    pty_session session(on_user_terminal({"-q"}));
    std::string said = shell_output(session, "echo quiet");
    EXPECT_NE(said.find("quiet"), std::string::npos) << said;
    session.send("exit\r");
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.output().find("ttyxlat"), std::string::npos) << session.output();
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
}

TEST(Messages, PauseSendsASpaceBeforeTheBanner) {
    auto start = std::chrono::steady_clock::now();
    pty_session session(on_user_terminal({"-P"}));
    ASSERT_TRUE(session.wait_for(banner));
    // A lower bound only: the two one-second sleeps happened.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_TRUE(starts_with(session.output(), std::string(" ") + banner)) << session.output();
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

// When the shell's end ends the relay, its status is ttyxlat's: the exit
// code, or 128 plus the signal that killed it, as shells report it.
struct exit_status_case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(pty_session&)> end_the_shell;
    int status;
};

// Test names in CTest show the case name, not a byte dump.
void PrintTo(const exit_status_case& c, std::ostream* out) { *out << c.name; }

class ShellExitStatus : public ::testing::TestWithParam<exit_status_case> {};

TEST_P(ShellExitStatus, IsPassedOn) {
    const exit_status_case& test_case = GetParam();
    pty_session session(on_user_terminal(test_case.arguments));
    ASSERT_TRUE(session.wait_for(banner));
    test_case.end_the_shell(session);
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, test_case.status);
    EXPECT_TRUE(ends_with(session.output(), end_message_after_onlcr)) << session.output();
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
    EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellExitStatus,
    ::testing::Values(
        exit_status_case{"ExitThree", {}, [](pty_session& session) { session.send("exit 3\r"); }, 3},
        exit_status_case{"ExitZero", {}, [](pty_session& session) { session.send("exit\r"); }, 0},
        exit_status_case{"CommandFalse", {"-s", "false"}, [](pty_session&) {}, 1},
        exit_status_case{"KilledBySigkill", {},
                         [](pty_session& session) {
                             pid_t shell = std::stoi(shell_output(session, "echo $$"));
                             ASSERT_EQ(kill(shell, SIGKILL), 0);
                         },
                         128 + 9},
        // Ctrl-C reaches sh -c and its command alike; sh dies of SIGINT.
        exit_status_case{"InterruptedByCtrlC", {"-s", "echo sl''eeping; sleep 30"},
                         [](pty_session& session) {
                             ASSERT_TRUE(session.wait_for("sleeping\r\n"));
                             session.drain_for(300ms);
                             session.send("\x03");
                         },
                         128 + 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal that ends ttyxlat is no end of the shell: the hang-up that
// follows kills the shell, and that must not count as its status.
TEST(ShellExitStatus, FatalSignalToTtyxlatStillExitsZero) {
    pty_session session(on_user_terminal({"-s", "echo rea''dy; sleep 30"}));
    ASSERT_TRUE(session.wait_for("ready\r\n"));
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    expect_normal_end(session, user_terminal());
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
}

TEST(ShellSetting, RunsThroughShMinusC) {
    pty_session session(on_user_terminal({"-s", "/bin/echo hi from $0; exit 4"}));
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(session.output(), std::string(banner) + "hi from sh\r\n" + end_message_after_onlcr);
    EXPECT_EQ(session.error_output(), "");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
}

TEST(ShellSetting, MissingProgramShowsTheShellsErrorAndEndsNormally) {
    pty_session session(on_user_terminal({"-s", "/nonexistent/ttyxlat-no-such-shell"}));
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 127);  // sh's status for a command not found
    EXPECT_NE(session.output().find("/nonexistent/ttyxlat-no-such-shell: not found\r\n"), std::string::npos)
        << session.output();
    EXPECT_TRUE(ends_with(session.output(), end_message_after_onlcr)) << session.output();
    EXPECT_EQ(session.error_output(), "");
    expect_same_attributes(session.attributes(), as_kept_by_kernel(user_terminal()));
}

// --- Standard input that is no terminal ---

// Opens the writing end of a FIFO once the program has opened it for reading
// (until then opening fails with ENXIO). -1 after the timeout.
int open_fifo_writer(const std::string& fifo) {
    int writer = -1;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return writer;
}

// The end of a file or a pipe is no reason to stop: the shell gets an end of
// file, finishes, and its output and status come through; nothing is said.
TEST(NoTerminal, EndOfAFileLetsTheInteractiveShellFinish) {
    temporary_directory directory;
    run_options options;
    options.arguments = {"-P"};  // no terminal to set up: no pause, no space
    options.stdin_file = directory.write_file("input", "echo fr''om a file\n");
    pty_session session(options);
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // The terminal on standard output is left alone, so its ONLCR applies to
    // the banner as well.
    EXPECT_TRUE(starts_with(session.output(), "\r\r\nttyxlat started with 2304 bytes in tables\r\r\n"))
        << session.output();
    EXPECT_NE(session.output().find("from a file\r\r\n"), std::string::npos) << session.output();
    EXPECT_TRUE(ends_with(session.output(), end_message_after_onlcr)) << session.output();
    EXPECT_EQ(session.error_output(), "");
}

struct input_end_case {
    const char* name;
    std::string input_file;  // "" : /dev/null
    std::vector<std::string> arguments;
    std::string expected_output;
    int status;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const input_end_case& c, std::ostream* out) { *out << c.name; }

class InputThatEnds : public ::testing::TestWithParam<input_end_case> {};

// Standard output a pipe as well: ttyxlat in the middle of a pipeline.
TEST_P(InputThatEnds, ShellFinishesAndItsOutputArrives) {
    const input_end_case& test_case = GetParam();
    temporary_directory directory;
    run_options options;
    options.arguments = test_case.arguments;
    if (!test_case.input_file.empty()) options.stdin_file = directory.write_file("input", test_case.input_file);
    plain_result result = run_plain(options);
    ASSERT_TRUE(result.exit.exited) << "still running: " << result.output;
    EXPECT_EQ(result.exit.status, test_case.status);
    EXPECT_NE(result.output.find(test_case.expected_output), std::string::npos) << result.output;
    EXPECT_EQ(result.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputThatEnds,
    ::testing::Values(
        input_end_case{"DevNull", "", {"-q", "-s", "echo hi"}, "hi\r\n", 0},
        input_end_case{"DevNullCodeset", "", {"-q", "-u", "ISO-8859-1", "-s", "printf 'caf\\351\\n'; exit 3"},
                       "caf\xC3\xA9\r\n", 3},
        // The command does not read its input at all and finishes later.
        input_end_case{"CommandIgnoresItsInput", "", {"-q", "-s", "sleep 1; echo la''te; exit 5"}, "late\r\n", 5},
        // tr sees its end of file only once the input has ended.
        input_end_case{"FilterReadsToTheEnd", "alpha\nbeta\n", {"-q", "-s", "tr a-z A-Z"}, "ALPHA\r\nBETA\r\n", 0},
        // A last line without a newline still reaches the command, and the
        // end of file after it.
        input_end_case{"LastLineUnfinished", "alpha\nbeta", {"-q", "-s", "tr a-z A-Z"}, "ALPHA\r\nBETA", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO lets the test end the input only after the shell has answered.
TEST(NoTerminal, PipeThatClosesEndsTheShellWithItsStatus) {
    temporary_directory directory;
    std::string fifo = directory.path() + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_options options;
    options.stdin_file = fifo;
    pty_session session(options);
    int writer = open_fifo_writer(fifo);
    ASSERT_GE(writer, 0);
    const char command[] = "echo fr''om the fifo\n";
    ASSERT_EQ(write(writer, command, sizeof command - 1), static_cast<ssize_t>(sizeof command - 1));
    EXPECT_TRUE(session.wait_for("from the fifo", 5s));
    // Without a terminal of its own the program copies no window size.
    session.set_window_size(50, 132);
    session.drain_for(100ms);
    // Still running: the input has not ended yet.
    std::size_t from = session.output().size();
    const char more[] = "echo st''ill here; exit 6\n";
    ASSERT_EQ(write(writer, more, sizeof more - 1), static_cast<ssize_t>(sizeof more - 1));
    EXPECT_TRUE(session.wait_for("still here", 5s, from));
    close(writer);
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 6);
    EXPECT_EQ(session.error_output(), "");
}

TEST(NoTerminal, PipeThatClosesWithoutExitGivesTheShellItsEndOfFile) {
    temporary_directory directory;
    std::string fifo = directory.path() + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run_options options;
    options.stdin_file = fifo;
    pty_session session(options);
    int writer = open_fifo_writer(fifo);
    ASSERT_GE(writer, 0);
    const char command[] = "echo fr''om the fifo\n";
    ASSERT_EQ(write(writer, command, sizeof command - 1), static_cast<ssize_t>(sizeof command - 1));
    EXPECT_TRUE(session.wait_for("from the fifo", 5s));
    close(writer);
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ends_with(session.output(), end_message_after_onlcr)) << session.output();
    EXPECT_EQ(session.error_output(), "");
}

// --- Stopped and continued ---

// Whoever stops ttyxlat may change the terminal meanwhile; continuing it
// takes the terminal back and the session goes on.
TEST(StopAndContinue, SessionGoesOnWithTheRelaysModes) {
    const termios kept = as_kept_by_kernel(user_terminal());
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    std::size_t from = session.output().size();
    session.send("echo sta''rted; sleep 2; echo fin''ished\r");
    ASSERT_TRUE(session.wait_for("started\r\n", 5s, from));

    ASSERT_EQ(kill(session.pid(), SIGSTOP), 0);
    ASSERT_TRUE(process_stops_within(session.pid(), 5s));
    // The user's modes back, as a job-control shell would set them.
    ASSERT_EQ(tcsetattr(session.slave_fd(), TCSANOW, &kept), 0);
    session.set_window_size(40, 100);
    // The command ends while ttyxlat is stopped; its output waits.
    session.drain_for(2500ms);
    ASSERT_EQ(kill(session.pid(), SIGCONT), 0);

    EXPECT_TRUE(session.wait_for("finished\r\n", 10s, from)) << session.output();
    termios expected = kept;
    expected.c_iflag &= ~flow_and_cr_flags;
    expected.c_oflag = 0;
    expected.c_lflag = 0;
    {
        SCOPED_TRACE("after SIGCONT");
        expect_same_attributes(session.attributes(), expected);
    }
    std::string size = shell_output(session, "stty size");
    EXPECT_NE(size.find("40 100\r\n"), std::string::npos) << size;
    std::string typed = shell_output(session, "echo typed-$((2+3))");
    EXPECT_NE(typed.find("typed-5"), std::string::npos) << typed;
    EXPECT_EQ(session.error_output(), "");
    session.send("exit\r");
    expect_normal_end(session, user_terminal());
}

// Window changes keep coming while ttyxlat shuts down: once the master side
// is closed they do nothing and say nothing.
TEST(ShutDown, WindowChangesDuringTheEndSayNothing) {
    pty_session session(on_user_terminal());
    ASSERT_TRUE(session.wait_for(banner));
    session.send("exit\r");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (unsigned short step = 0; !has_ended(session.pid()) && std::chrono::steady_clock::now() < deadline;
         ++step) {
        session.set_window_size(static_cast<unsigned short>(20 + step % 2), 80);
        std::this_thread::sleep_for(1ms);
    }
    exit_result result = session.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(session.error_output(), "");
}

}  // namespace
}  // namespace ttyxlat::testing
