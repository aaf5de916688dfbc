// The debug log's text: hex lines with ASCII beside, headings, and what is
// left out while the shell's side does not echo.
#include <gtest/gtest.h>

#include <string>

#include "relay/debug_log.h"
#include "relay/log_format.h"
#include "support/recording_sink.h"

namespace ttyxlat::testing {
namespace {

// Checks the log's text at two levels: format_log_line and format_log_heading fill a caller's
// buffer and return the length, while debug_log combines such lines into blocks and writes them to
// a sink. A recording_sink takes the place of the log file, so the tests can compare the exact
// text, count writes and make one fail. Whether a to-shell block shows its bytes depends on the
// typed call before it, so the order of calls matters.
std::string line_of(const std::string& bytes) {
    char out[log_line_max];
    std::size_t length = format_log_line(bytes_of(bytes), bytes.size(), out);
    return std::string(out, length);
}

// Fills the hex column so that the ASCII part starts at the same place on short lines. The hex
// must not be longer than log_hex_width, or the unsigned subtraction wraps round.
std::string padded(const std::string& hex) { return hex + std::string(log_hex_width - hex.size(), ' '); }

TEST(log_format, line_shows_hex_and_printable_ascii) {
    struct line_case {
        std::string bytes;
        std::string expected;
    };
    // Space and ~ are the two ends of printable ASCII and stay as they are, while the bytes
    // outside become dots. The explicit length 5 keeps the leading zero byte, which would
    // otherwise end the literal.
    const line_case cases[] = {
        {"A\xE9Z", "  " + padded("41 e9 5a") + "  A.Z\n"},
        {std::string("\0 ~\x7F\x1F", 5), "  " + padded("00 20 7e 7f 1f") + "  . ~..\n"},
        {"", "  " + padded("") + "  \n"},
        {"0123456789abcdef", "  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string line = line_of(c.bytes);
        EXPECT_EQ(line, c.expected);
        EXPECT_LE(line.size(), log_line_max);
    }
}

TEST(log_format, heading_gives_the_count_and_why_bytes_are_hidden) {
    char out[log_heading_max];
    // The formatter fills the buffer while the arguments are evaluated, before the string copies
    // from it; the returned length says how much of the reused buffer counts.
    EXPECT_EQ(std::string(out, format_log_heading("typed", 1, nullptr, out)), "typed: 1 byte\n");
    EXPECT_EQ(std::string(out, format_log_heading("from shell", 32768, nullptr, out)), "from shell: 32768 bytes\n");
    EXPECT_EQ(std::string(out, format_log_heading("typed", 9, "no echo", out)),
              "typed: 9 bytes (not shown: no echo)\n");
    // Cut to a whole line when too long.
    std::string reason(300, 'r');
    std::size_t length = format_log_heading("typed", 9, reason.c_str(), out);
    EXPECT_EQ(length, log_heading_max);
    EXPECT_EQ(out[length - 1], '\n');
}

class debug_log_text : public ::testing::Test {
protected:
    recording_sink file;
    // Declared after file because it is built on it and must be destroyed first.
    debug_log log{file};
};

TEST_F(debug_log_text, shell_block_before_and_after_translation) {
    log.from_shell(bytes_of("caf\xE9"), 4);
    log.to_terminal(bytes_of("caf\xC3\xA9"), 5);
    EXPECT_EQ(file.all(), "from shell: 4 bytes\n"
                          "  " + padded("63 61 66 e9") + "  caf.\n"
                          "to terminal: 5 bytes\n"
                          "  " + padded("63 61 66 c3 a9") + "  caf..\n");
    // One write per block.
    EXPECT_EQ(file.writes.size(), 2u);
}

// 26 bytes make one full line of 16 and one of 10, whose hex is padded to keep the ASCII column in
// place.
TEST_F(debug_log_text, long_block_takes_sixteen_bytes_a_line) {
    std::string bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    log.from_shell(bytes_of(bytes), bytes.size());
    EXPECT_EQ(file.all(), "from shell: 26 bytes\n"
                          "  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
                          "  " + padded("51 52 53 54 55 56 57 58 59 5a") + "  QRSTUVWXYZ\n");
}

TEST_F(debug_log_text, typed_bytes_without_echo_are_only_counted_on_both_sides) {
    log.typed(bytes_of("secret\r"), 7, false);
    // to_shell takes no echo flag: it follows the typed call before it, so these 7 bytes are
    // hidden and the later 3 are shown.
    log.to_shell(bytes_of("secret\r"), 7);
    log.typed(bytes_of("ls\r"), 3, true);
    log.to_shell(bytes_of("ls\r"), 3);
    const std::string text = file.all();
    EXPECT_EQ(text, "typed: 7 bytes (not shown: the shell's terminal does not echo)\n"
                    "to shell: 7 bytes (not shown: the shell's terminal does not echo)\n"
                    "typed: 3 bytes\n"
                    "  " + padded("6c 73 0d") + "  ls.\n"
                    "to shell: 3 bytes\n"
                    "  " + padded("6c 73 0d") + "  ls.\n");
    EXPECT_EQ(text.find("secret"), std::string::npos);
    // The same word could also leak through the hex column, where "sec" reads 73 65 63.
    EXPECT_EQ(text.find("73 65 63"), std::string::npos);
}

TEST_F(debug_log_text, largest_block_is_logged_whole_in_few_writes) {
    std::string bytes(32768, 'x');
    log.from_shell(bytes_of(bytes), bytes.size());
    const std::string text = file.all();
    EXPECT_EQ(text.rfind("from shell: 32768 bytes\n", 0), 0u);
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // One heading line plus 32768 / 16 = 2048 lines of bytes, 2049 in all.
    EXPECT_EQ(lines, 1u + 32768u / log_bytes_per_line);
    EXPECT_LE(file.writes.size(), 4u);
}

TEST_F(debug_log_text, failed_write_stops_logging) {
    // Writes count from 0, so "first" gets through and the next block fails. Two attempts in all
    // show that the last two calls no longer reach the sink.
    file.first_failing_write = 1;
    log.note("first");
    log.from_shell(bytes_of("a"), 1);
    log.from_shell(bytes_of("b"), 1);
    log.note("last");
    EXPECT_EQ(file.all(), "first\n");
    EXPECT_EQ(file.attempts, 2);
}

TEST_F(debug_log_text, logging_sink_logs_then_passes_bytes_on) {
    recording_sink shell;
    logging_sink to_shell(shell, log, logging_sink::direction::to_shell);
    // Sets echo on for the to-shell block that follows, so its byte appears in the log.
    log.typed(bytes_of("\xC3\xA9"), 2, true);
    EXPECT_TRUE(to_shell.write_bytes(bytes_of("\xE9"), 1));
    EXPECT_EQ(shell.all(), "\xE9");
    EXPECT_NE(file.all().find("to shell: 1 byte\n  " + padded("e9") + "  .\n"), std::string::npos) << file.all();
}

}  // namespace
}  // namespace ttyxlat::testing
