// Standard input a pipe, as in `producer | ttyxlat ...`: every byte reaches
// the shell, in order and ahead of the end of file, however slowly the shell
// reads, and the shell's output keeps coming meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/pty_session.h"
#include "support/text_lines.h"

namespace ttyxlat::testing {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `cat INPUT | ttyxlat -q -- sh -c COMMAND > OUTPUT`, run by /bin/sh.
plain_result run_piped(const std::string& input, const std::string& command, const std::string& output) {
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "cat \"$1\" | \"$0\" -q -- sh -c \"$3\" > \"$2\"", TTYXLAT_PROGRAM, input, output,
                         command};
    return run_plain(options, 30s);
}

// The pipe's writer is gone long before the shell reads: the end of input
// must wait behind the bytes the shell has not taken yet.
TEST(PipedInput, ReachesASleepingShellWholeBeforeItsEndOfFile) {
    temporary_directory directory;
    const std::string input = directory.write_file("in.txt", printable_lines(60000));
    const std::string output = directory.path() + "/out";
    plain_result result = run_piped(input, "stty -echo; sleep 2; wc -c", output);
    ASSERT_TRUE(result.exit.exited) << "still running";
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.error, "");
    const std::string received = read_file(output);
    EXPECT_TRUE(ends_with(received, "60000\r\n")) << received.substr(received.size() > 200 ? received.size() - 200 : 0);
}

// More than the pseudo-terminal holds: the relay must keep reading the
// shell's output while the rest of the input waits, or the shell and the
// relay wait for each other for good.
TEST(PipedInput, MoreThanTheTerminalHoldsReachesASleepingShellWhole) {
    temporary_directory directory;
    const std::string text = printable_lines(400 * 1024, 7);
    const std::string input = directory.write_file("in.txt", text);
    const std::string output = directory.path() + "/out";
    plain_result result = run_piped(input, "stty -echo; sleep 2; cat", output);
    ASSERT_TRUE(result.exit.exited) << "still running";
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.error, "");
    // The echo of what came before stty, then cat's copy, whole.
    const std::string received = read_file(output);
    EXPECT_TRUE(ends_with(received, with_crlf(text))) << received.size() << " bytes received";
}

}  // namespace
}  // namespace ttyxlat::testing
