// Standard input a pipe, as in `producer | ttyxlat ...`: every byte reaches
// the shell, in order and ahead of the end of file, however slowly the shell
// reads, and the shell's output keeps coming meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// `cat INPUT | ttyxlat -q [OPTIONS] -- sh -c COMMAND > OUTPUT`, run by
// /bin/sh.
plain_result run_piped(const std::string& input, const std::string& command, const std::string& output,
                       const std::vector<std::string>& ttyxlat_options = {}) {
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "in=$1 out=$2; shift 2; cat \"$in\" | \"$0\" -q \"$@\" > \"$out\"", TTYXLAT_PROGRAM, input, output};
    options.arguments.insert(options.arguments.end(), ttyxlat_options.begin(), ttyxlat_options.end());
    for (const char* word : {"--", "sh", "-c"}) options.arguments.push_back(word);
    options.arguments.push_back(command);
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

// A dead key as the very last byte: the map holds it back for the key after,
// and no key comes. It still reaches the shell, before its end of file.
TEST(PipedInput, AHeldDeadKeyReachesTheShellBeforeTheEnd) {
    temporary_directory directory;
    const std::string map = directory.write_file("dead.map", "input\ndead 0x27\n' ' 0x27\ne 0xe9\n");
    const std::string output = directory.path() + "/out";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-f", map}, std::vector<std::string>{"-u", "ISO-8859-1", "-f", map}}) {
        SCOPED_TRACE(options.size() == 2 ? "map" : "map and codeset");
        const std::string input = directory.write_file("in", "caf'e don'");
        plain_result result = run_piped(input, "stty -echo; od -An -tx1 | tr -d ' \\n'; echo", output, options);
        ASSERT_TRUE(result.exit.exited) << "still running";
        EXPECT_EQ(result.exit.status, 0);
        EXPECT_EQ(result.error, "");
        // c a f e-acute space d o n ', after whatever was echoed before stty
        // (nothing, when the input came after it; the letters but the held
        // dead key, when that reached the shell after stty).
        const std::string received = read_file(output);
        const std::string typed = "636166e920646f6e27\r\n";
        const std::string echo = options.size() == 2 ? "caf\xE9 don'" : "caf\xC3\xA9 don'";
        ASSERT_TRUE(ends_with(received, typed)) << received;
        const std::string echoed = received.substr(0, received.size() - typed.size());
        EXPECT_TRUE(echo.starts_with(echoed) || echoed == echo + "\r\n" || ends_with(echoed, "\n")) << received;
    }
}

// A typed character the codeset lacks rings the bell of a terminal; into a
// file or a pipe the bell would be data nobody typed.
TEST(PipedInput, ARefusedCharacterPutsNoBellIntoAFile) {
    temporary_directory directory;
    const std::string input = directory.write_file("in", "\xD0\xBF\xD1\x80\xD0\xB8 \xE2\x82\xAC\n");  // "при €"
    const std::string output = directory.path() + "/out";
    plain_result result = run_piped(input, "stty -echo; cat", output, {"-u", "KOI8-R"});
    ASSERT_TRUE(result.exit.exited) << "still running";
    EXPECT_EQ(result.exit.status, 0);
    // The shell got KOI8-R "при " and the line's end, shown back as UTF-8
    // (by cat, and by the echo when it came before stty), and no bell.
    const std::string received = read_file(output);
    EXPECT_TRUE(ends_with(received, "\xD0\xBF\xD1\x80\xD0\xB8 \r\n")) << received;
    EXPECT_EQ(received.find('\a'), std::string::npos) << received;
}

}  // namespace
}  // namespace ttyxlat::testing
