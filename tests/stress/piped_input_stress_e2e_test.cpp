// A mebibyte piped into the program's standard input reaches the shell byte
// for byte, whether the shell sleeps before it reads or reads at once, and
// the run ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "stress/stress_support.h"
#include "support/pty_session.h"
#include "support/text_lines.h"

namespace ttyxlat::testing {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct piped_case {
    const char* name;
    const char* reader;  // what the shell runs once its terminal is set
};

// Test names in CTest show the case name, not a byte dump.
void PrintTo(const piped_case& c, std::ostream* out) { *out << c.name; }

class PipedMebibyte : public ::testing::TestWithParam<piped_case> {};

// The input is written only once the shell's terminal has neither echo nor
// output processing, so what the shell prints is exactly what it read.
TEST_P(PipedMebibyte, ReachesTheShellByteForByte) {
    temporary_directory directory;
    const std::string text = printable_lines(stress_size(mebibyte, 16 * mebibyte), 11);
    const std::string input = directory.write_file("in.txt", text);
    const std::string ready = directory.path() + "/ready";
    const std::string output = directory.path() + "/out";
    const std::string wait_for_ready =
        "i=0; while [ ! -e \"$3\" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; ";
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "{ " + wait_for_ready + "cat \"$1\"; } | \"$0\" -q -- sh -c \"$4\" > \"$2\"",
                         TTYXLAT_PROGRAM, input, output, ready,
                         "stty -echo -opost; : > " + quoted(ready) + "; " + GetParam().reader};
    plain_result result = run_plain(options, 120s);
    ASSERT_TRUE(result.exit.exited) << "still running";
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.error, "");
    const std::string received = read_file(output);
    ASSERT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text) << "same length, different bytes";
}

INSTANTIATE_TEST_SUITE_P(Stress, PipedMebibyte,
                         ::testing::Values(piped_case{"ShellSleepsFirst", "sleep 2; exec cat"},
                                           piped_case{"CatReadsAtOnce", "exec cat"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat::testing
