// Ends under load and ends over and over: a SIGTERM while the shell floods
// the terminal, a reader of standard output that goes away mid-stream, and
// many start-ups and shut-downs. The user's terminal gets its attributes back
// every time, and nothing hangs or spins.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <thread>

#include "stress/stress_support.h"
#include "support/stream_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto generous = 120s;
constexpr char banner_prefix[] = "\r\nttyxlat started with ";
// Written after the user's attributes are back, so ONLCR doubles each "\r".
constexpr char end_message_after_onlcr[] = "\r\r\nttyxlat ended.\r\r\n";

std::string flood_command(const temporary_directory& directory, const std::string& line) {
    return "stty -opost && yes \"$(cat " + quoted(directory.write_file("line", line)) + ")\"";
}

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(SigtermUnderLoad, EndsWithTheMessageAndRestoresTheTerminal) {
    temporary_directory directory;
    const std::string line = latin1_line();
    stream_options options;
    options.arguments = {"-u", "ISO-8859-1", "-s", flood_command(directory, line)};
    stream_session session(options);

    // The banner, then the flood as UTF-8, then the end message.
    repeating_checker received(latin1_to_utf8(line + "\n"), " bytes in tables\r\n");
    auto consume = [&](std::string_view bytes) { return received.consume(bytes); };
    ASSERT_TRUE(session.read_while(
        [&](std::string_view bytes) {
            received.consume(bytes);
            return received.matched() < 4 * mebibyte;
        },
        reader_pace{}, generous))
        << "the flood did not come";
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    stream_exit result = session.read_to_end(consume, reader_pace{}, generous);

    ASSERT_TRUE(result.exit.exited) << "still running after SIGTERM";
    EXPECT_EQ(result.exit.signal, 0);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
    EXPECT_EQ(received.head().substr(0, sizeof banner_prefix - 1), banner_prefix);
    // Everything between banner and end message followed the flood.
    EXPECT_TRUE(ends_with(received.tail(), end_message_after_onlcr)) << received.tail();
    EXPECT_EQ(received.matched() + (sizeof end_message_after_onlcr - 1), received.total_after_head());
    EXPECT_TRUE(same_attributes(session.attributes(), session.initial_attributes()));
}

// `ttyxlat | reader`, and the reader exits: the program ends soon, without
// burning the processor meanwhile, and gives the terminal back.
TEST(OutputReaderGone, EndsWithoutSpinningAndRestoresTheTerminal) {
    temporary_directory directory;
    stream_options options;
    options.arguments = {"-u", "ISO-8859-1", "-s", flood_command(directory, latin1_line())};
    options.output_to_pipe = true;
    stream_session session(options);

    std::size_t received = 0;
    ASSERT_TRUE(session.read_while(
        [&](std::string_view bytes) {
            received += bytes.size();
            return received < 2 * mebibyte;
        },
        reader_pace{}, generous));
    const double cpu_before = session.cpu_seconds();
    session.close_output_reader();
    stream_exit result = session.read_to_end([](std::string_view) { return true; }, reader_pace{}, generous);

    ASSERT_TRUE(result.exit.exited) << "still running after its reader went away";
    EXPECT_LT(result.cpu_seconds - cpu_before, 1.0) << "CPU seconds after the reader went away";
    // Further writes to the broken pipe, the end message's included, fail
    // quietly instead of killing it before the terminal is back.
    EXPECT_EQ(result.exit.signal, 0);
    EXPECT_NE(session.error_output().find("ttyxlat is catching signal 13\n"), std::string::npos)
        << session.error_output();
    EXPECT_TRUE(same_attributes(session.attributes(), session.initial_attributes()))
        << "status " << result.exit.status << ", signal " << result.exit.signal << ", standard error: "
        << session.error_output() << ", lflag " << session.attributes().c_lflag;
}

// A program that prints without reading its input, in raw mode, while the
// user pastes far more than the pseudo-terminal holds: the typed bytes wait,
// the output keeps coming, and SIGTERM still ends the run normally.
TEST(ShellNotReading, PastedInputNeverStallsItsOutput) {
    stream_options options;
    options.arguments = {"-s", "stty raw -echo && exec yes"};
    stream_session session(options);
    const std::string paste(1024 * 1024, 'x');
    std::size_t offered = 0;
    std::size_t received = 0;
    std::size_t received_when_input_stuck = 0;
    ASSERT_TRUE(session.read_while(
        [&](std::string_view bytes) {
            received += bytes.size();
            if (offered < paste.size()) {
                std::size_t taken = session.offer(std::string_view(paste).substr(offered, 4096));
                offered += taken;
                if (taken == 0 && received_when_input_stuck == 0) received_when_input_stuck = received;
            }
            // Long after nothing more could be typed.
            return received_when_input_stuck == 0 || received < received_when_input_stuck + 8 * mebibyte;
        },
        reader_pace{}, generous))
        << "the output stopped after " << received << " bytes, with " << offered << " bytes typed";
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    stream_exit result = session.read_to_end([](std::string_view) { return true; }, reader_pace{}, generous);
    ASSERT_TRUE(result.exit.exited) << "still running after SIGTERM";
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(session.error_output(), "ttyxlat is catching signal 15\n");
    EXPECT_TRUE(same_attributes(session.attributes(), session.initial_attributes()));
}

// How a run ends in the start-up and shut-down cycles.
enum class ending { shell_exits, exit_typed, sigterm_after_banner, sighup_after_banner, sigterm_during_start };

const char* name_of(ending way) {
    switch (way) {
    case ending::shell_exits: return "the shell exits";
    case ending::exit_typed: return "exit typed";
    case ending::sigterm_after_banner: return "SIGTERM after the banner";
    case ending::sighup_after_banner: return "SIGHUP after the banner";
    case ending::sigterm_during_start: return "SIGTERM during start-up";
    }
    return "?";
}

// A cooked terminal with flow control, as a user's login terminal is.
termios user_terminal() {
    termios modes = default_terminal_attributes();
    modes.c_iflag |= IXON | IXOFF | ICRNL;
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_lflag |= ICANON | ECHO | ISIG;
    return modes;
}

// Each cycle starts the program, ends it one way or another, and checks the
// terminal. A SIGTERM during start-up may come before the program has touched
// the terminal at all (it then dies of it); after that it must be caught.
TEST(StartStopCycles, RestoreTheTerminalEveryTime) {
    const int cycles = static_cast<int>(stress_size(100, 1000));
    const ending ways[] = {ending::shell_exits, ending::exit_typed, ending::sigterm_after_banner,
                           ending::sighup_after_banner, ending::sigterm_during_start};
    const termios user = user_terminal();
    int caught_during_start = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const ending way = ways[cycle % 5];
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ": " + name_of(way));
        stream_options options;
        options.attributes = user;
        if (way == ending::shell_exits) options.arguments = {"-s", "true"};
        stream_session session(options);

        std::string seen;
        auto collect = [&](std::string_view bytes) {
            seen.append(bytes);
            return seen.find("bytes in tables\r\n") == std::string::npos;
        };
        if (way == ending::sigterm_during_start) {
            // Somewhere in the first milliseconds of the start-up.
            std::this_thread::sleep_for(std::chrono::microseconds((cycle * 997) % 8000));
            kill(session.pid(), SIGTERM);
        } else if (way != ending::shell_exits) {
            ASSERT_TRUE(session.read_while(collect, reader_pace{}, 30s)) << "no banner: " << seen;
            if (way == ending::exit_typed) session.send("exit\r");
            if (way == ending::sigterm_after_banner) kill(session.pid(), SIGTERM);
            if (way == ending::sighup_after_banner) kill(session.pid(), SIGHUP);
        }
        stream_exit result =
            session.read_to_end([](std::string_view) { return true; }, reader_pace{}, 30s);
        ASSERT_TRUE(result.exit.exited) << "still running";
        if (way == ending::sigterm_during_start) {
            // Killed before the handlers were there, or caught and ended normally.
            if (result.exit.signal == 0) ++caught_during_start;
            else EXPECT_EQ(result.exit.signal, SIGTERM);
        } else {
            EXPECT_EQ(result.exit.signal, 0);
            EXPECT_EQ(result.exit.status, 0);
        }
        ASSERT_TRUE(same_attributes(session.attributes(), session.initial_attributes())) << "the terminal was not restored";
    }
    RecordProperty("sigterm_caught_during_start", caught_during_start);
}

}  // namespace
}  // namespace ttyxlat::testing
