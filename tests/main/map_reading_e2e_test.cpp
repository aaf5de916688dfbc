// Reading map files as the built program does: long lines, real line
// numbers, odd files (very large, NUL bytes, endless, a pipe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
const std::string too_long = ": line longer than 99 bytes, the rest is ignored\n";

std::string banner(long table_bytes) {
    return "\r\nttyxlat started with " + std::to_string(table_bytes) + " bytes in tables\r\n";
}

run_options options_in(const temporary_directory& scratch, std::vector<std::string> arguments) {
    run_options options;
    options.arguments = std::move(arguments);
    options.argument0 = "ttyxlat";
    options.working_directory = scratch.path();
    return options;
}

exit_result exit_shell(pty_session& session) {
    session.send("exit\r");
    return session.wait_exit(10s);
}

// A comment of 150 bytes, then an output line of 108 bytes whose first 99
// bytes map A to "abcdefghijklmnopqr" and whose last 9 bytes, "0x5a 0x51",
// once made a mapping of their own (Z shown as Q).
std::string long_comment() { return "# " + std::string(147, 'c') + "\n"; }
std::string long_mapping_line() {
    std::string line = "0x41";
    for (int value = 0x61; value <= 0x72; ++value) {
        char token[8];
        std::snprintf(token, sizeof token, " 0x%02x", value);
        line += token;
    }
    line += std::string(99 - line.size(), ' ') + "0x5a 0x51\n";
    return line;
}

TEST(MapFileLines, LongLineIsOneLineWithOneWarning) {
    ASSERT_EQ(long_comment().size(), 150u);
    ASSERT_EQ(long_mapping_line().size(), 109u);  // 108 bytes and the newline
    temporary_directory scratch;
    scratch.write_file("long.map", "output\n" + long_comment() + long_mapping_line());
    pty_session session(options_in(scratch, {"-f", "long.map"}));
    ASSERT_TRUE(session.wait_for(banner(2048 + 18), 10s)) << session.output();
    EXPECT_EQ(session.error_output(), "ttyxlat: long.map:3" + too_long);
    session.send("echo AZ-$((6*7))\r");
    ASSERT_TRUE(session.wait_for("abcdefghijklmnopqrZ-42\r\n", 10s)) << session.output();
    exit_result result = exit_shell(session);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(session.output().find('Q'), std::string::npos) << session.output();
}

TEST(MapFileLines, ErrorAfterLongLinesNamesTheRealLineNumber) {
    temporary_directory scratch;
    scratch.write_file("long.map", "output\n" + long_comment() + long_mapping_line() + "dead 'a'\n");
    plain_result result = run_plain(options_in(scratch, {"-f", "long.map"}));
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "ttyxlat: long.map:3" + too_long + "ttyxlat: error in file long.map, str. 4\n");
    EXPECT_EQ(result.output, "");
}

// ---------------------------------------------------------------------------
// Odd map files: clear behaviour, bounded time and memory.

// A map as people write them; repeated, every line of it is applied again.
const std::string sample_map =
    "# a backquote then e or a types e or a with a grave accent\n"
    "input\n"
    "dead '`'\n"
    "e 0xe8\n"
    "a 0xe0\n"
    "output\n"
    "0xe8 0xc3 0xa8\n"
    "0xe0 0xc3 0xa0\n"
    "control\n"
    "- 0x0e\n"
    "+ 0x0f\n"
    "esc(\n"
    "B\n";
// What one copy adds to the banner's count: a dead-key table, the output
// strings, an escape table.
constexpr long sample_map_bytes = 4096 + 2 + 2 + 4096;

// 10 MiB of map lines loads like one copy of them, in the same memory.
TEST(OddMapFiles, TenMebibyteMapLoadsInBoundedMemory) {
    temporary_directory scratch;
    long copies = 0;
    std::string big;
    while (big.size() < 10u * 1024 * 1024) {
        big += sample_map;
        ++copies;
    }
    scratch.write_file("big.map", big);
    big.clear();
    big.shrink_to_fit();
    scratch.write_file("small.map", sample_map);

    auto run = [&](const char* map) {
        return run_plain(options_in(scratch, {"-f", map, "-s", "exit 0"}), 60s);
    };
    plain_result small = run("small.map");
    plain_result large = run("big.map");
    ASSERT_TRUE(small.exit.exited);
    ASSERT_TRUE(large.exit.exited);
    EXPECT_EQ(large.exit.status, 0);
    EXPECT_EQ(large.error.find("map"), std::string::npos) << large.error;
    EXPECT_EQ(large.output.find(banner(2048 + copies * sample_map_bytes)), 0u) << large.output;
    // Loading every copy into tables of its own would take about 800 MiB.
    EXPECT_LT(large.exit.max_rss_kib, small.exit.max_rss_kib + 8 * 1024)
        << "small map: " << small.exit.max_rss_kib << " KiB";
}

// The text after a NUL is not read; each such line says so, up to ten.
TEST(OddMapFiles, NulInEveryLine) {
    temporary_directory scratch;
    std::string map("output\0 trailing\n", 17);
    for (char c = 'a'; c <= 't'; ++c) {
        map += std::string{c, ' ', static_cast<char>(c - 'a' + 'A'), '\0', ' ', 'x', '\n'};
    }
    scratch.write_file("nul.map", map);
    pty_session session(options_in(scratch, {"-f", "nul.map"}));
    ASSERT_TRUE(session.wait_for(banner(2048 + 20), 10s)) << session.output();
    std::string expected;
    for (int line = 2; line <= 11; ++line)
        expected += "ttyxlat: nul.map:" + std::to_string(line) + ": NUL byte in line, the rest is ignored\n";
    expected += "ttyxlat: nul.map: 10 more warnings not shown\n";
    EXPECT_EQ(session.error_output(), expected);
    session.send("echo abc-$((6*7))\r");
    ASSERT_TRUE(session.wait_for("ABC-42\r\n", 10s)) << session.output();
    exit_shell(session);
}

// Endless data: start-up ends with an error instead of reading forever.
TEST(OddMapFiles, EndlessDataEndsStartUp) {
    temporary_directory scratch;
    plain_result result = run_plain(options_in(scratch, {"-f", "/dev/zero"}), 60s);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "ttyxlat: /dev/zero: larger than 16777216 bytes, not a map file\n");
}

// A map given through a pipe (bash's process substitution) is read like a file.
TEST(OddMapFiles, MapThroughAPipe) {
    temporary_directory scratch;
    const std::string map = scratch.write_file("m.map", "output\nQ Z\n");
    run_options options = options_in(scratch, {"-c", "exec \"$0\" -f <(cat \"$1\")", TTYXLAT_PROGRAM, map});
    options.program = "/bin/bash";
    options.argument0 = "";
    pty_session session(options);
    ASSERT_TRUE(session.wait_for(banner(2049), 10s)) << session.output();
    session.send("echo Q-$((6*7))\r");
    ASSERT_TRUE(session.wait_for("Z-42\r\n", 10s)) << session.output();
    exit_result result = exit_shell(session);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(session.error_output(), "");
}

}  // namespace
}  // namespace ttyxlat::testing
