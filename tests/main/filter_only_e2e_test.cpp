// -c and --list-codesets run for real, with no terminal: -c against iconv's
// conversion of the whole text and against the relay on the same bytes, its
// usage errors, and lines of the codeset list for names of each kind.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/iconv_reference.h"
#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto run_timeout = 10s;
const std::string fffd = "\xEF\xBF\xBD";

plain_result filter(const temporary_directory& directory, const std::string& input,
                    const std::vector<std::string>& arguments) {
    run_options options;
    options.arguments = {"-c"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.stdin_file = directory.write_file("input", input);
    return run_plain(options, run_timeout);
}

struct codeset_text {
    const char* codeset;
    const char* utf8;
};

TEST(FilterOnly, CodesetTextEqualsIconvOnTheWholeText) {
    const codeset_text cases[] = {
        {"KOI8-R", "Съешь же ещё этих мягких французских булок\n"},
        {"CP1255", "שלום עולם\n"},
        {"EUC-JP", "日本語のテキスト、ｶﾀｶﾅ\n"},
        {"BIG5-HKSCS", "香港 Ê̄ ê̌\n"},
        // Capitals at C0 positions (0x02, 0x19).
        {"VISCII", "Ẳ Ỹ ỵ\n"},
        // Lines that end in ASCII again (ESC ( B): iconv writes nothing for it.
        {"ISO-2022-JP", "日本語の\nテキスト and ASCII\n漢字\n"},
    };
    temporary_directory directory;
    for (const codeset_text& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        const std::string text = convert_whole(c.codeset, "UTF8", c.utf8);
        const plain_result result = filter(directory, text, {"-u", c.codeset});
        EXPECT_EQ(result.exit.status, 0) << c.codeset;
        EXPECT_EQ(result.output, convert_whole("UTF8", c.codeset, text)) << c.codeset;
        EXPECT_EQ(result.error, "") << c.codeset;
    }
}

// -t: what a terminal in that codeset would get, equal to iconv's
// conversion with transliteration (under C.UTF-8) of the whole text.
TEST(FilterOnly, TerminalCodesetEqualsIconvWithTransliteration) {
    struct terminal_case {
        const char* shell;  // null: UTF-8
        const char* terminal;
        const char* utf8;
    };
    const terminal_case cases[] = {
        {nullptr, "ISO-8859-1", "café “quoted” — … €\n"},
        {nullptr, "EUC-JP", "日本語のテキスト “x” ｶﾀｶﾅ\n"},
        {"EUC-JP", "SHIFT_JIS", "日本語の表示ソフト\n"},
        // A single-byte -u composed with -t: straight from one to the other,
        // whole transliterations where the terminal lacks a character.
        {"KOI8-R", "CP1251", "Съешь же ещё этих булок\n"},
        {"CP1251", "KOI8-R", "Привет, «мир» № „x“\n"},
        {"ISO-8859-1", "ANSI_X3.4-1968", "café ½ © naïve ß\n"},
    };
    temporary_directory directory;
    for (const terminal_case& c : cases) {
        if ((c.shell && !iconv_knows(c.shell)) || !iconv_knows(c.terminal)) continue;
        std::vector<std::string> arguments = {"-t", c.terminal};
        if (c.shell) arguments.insert(arguments.end(), {"-u", c.shell});
        const std::string text = c.shell ? convert_whole(c.shell, "UTF8", c.utf8) : c.utf8;
        const plain_result result = filter(directory, text, arguments);
        EXPECT_EQ(result.exit.status, 0) << c.terminal;
        EXPECT_EQ(result.output, transliterate_whole(c.terminal, c.utf8)) << c.terminal;
        EXPECT_EQ(result.error, "") << c.terminal;
    }
}

// A multi-byte -u with -t: straight from the shell's codeset to the
// terminal's, on text longer than a read (so reads cut characters), equal to
// iconv's conversion from one to the other where both have every character.
TEST(FilterOnly, MultiByteShellOnATerminalInAnotherEqualsIconvFromOneToTheOther) {
    struct pair_case {
        const char* shell;
        const char* terminal;
        const char* utf8;
    };
    const pair_case cases[] = {
        {"EUC-JP", "SHIFT_JIS", "日本語のテキスト、カタカナ。ｶﾀｶﾅ 表示ソフト abc\n"},
        {"GBK", "GB18030", "中文字符，简体。繁體 abc\n"},
        {"BIG5", "CP950", "繁體中文許功蓋 abc\n"},
    };
    temporary_directory directory;
    for (const pair_case& c : cases) {
        if (!iconv_knows(c.shell) || !iconv_knows(c.terminal)) continue;
        std::string utf8;
        while (utf8.size() < 100000) utf8 += c.utf8;
        const std::string text = convert_whole(c.shell, "UTF8", utf8);
        const plain_result result = filter(directory, text, {"-u", c.shell, "-t", c.terminal});
        EXPECT_EQ(result.exit.status, 0) << c.shell;
        EXPECT_TRUE(result.output == convert_whole(c.terminal, c.shell, text)) << c.shell << " on " << c.terminal;
        EXPECT_EQ(result.error, "") << c.shell;
    }
}

// An ISO 2022 -u with -t: straight from the shell's codeset to the
// terminal's, its designations read across reads, equal to iconv's
// conversion from one to the other where both have every character (text
// for a file gets no ESC ( B).
TEST(FilterOnly, Iso2022ShellOnATerminalInAnotherEqualsIconvFromOneToTheOther) {
    if (!iconv_knows("ISO-2022-JP") || !iconv_knows("EUC-JP")) GTEST_SKIP() << "iconv lacks a codeset";
    std::string utf8;
    while (utf8.size() < 100000) utf8 += "日本語のテキスト、カタカナ。表示ソフト abc ¥ ‾\n";
    const std::string text = convert_whole("ISO-2022-JP", "UTF8", utf8);
    temporary_directory directory;
    const plain_result result = filter(directory, text, {"-u", "ISO-2022-JP", "-t", "EUC-JP"});
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_TRUE(result.output == convert_whole("EUC-JP", "ISO-2022-JP", text));
    EXPECT_EQ(result.error, "");
}

TEST(FilterOnly, TerminalCodesetCharacterCutAtTheEndShowsAsItsReplacement) {
    temporary_directory directory;
    const plain_result result = filter(directory, "x\xE6\x97", {"-t", "ISO-8859-1"});
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.output, "x??");
}

// TSCII's bytes that stand for several Tamil letters show them all:
// 0xCC is KA and U, 0x82 SSA, VIRAMA, RA and II, 0xE0 TA and UU.
TEST(FilterOnly, ByteStandingForSeveralCharactersShowsThemAll) {
    if (!iconv_knows("TSCII")) GTEST_SKIP() << "no TSCII";
    temporary_directory directory;
    const plain_result result = filter(directory, "\xCC \x82 \xE0\n", {"-u", "TSCII"});
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.output, "\u0B95\u0BC1 \u0BB8\u0BCD\u0BB0\u0BC0 \u0BA4\u0BC2\n");
    EXPECT_EQ(result.error, "");
}

TEST(FilterOnly, CharacterCutAtTheEndShowsAsReplacement) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    temporary_directory directory;
    const plain_result result = filter(directory, "x\xA4", {"-u", "EUC-JP"});
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(result.output, "x" + fffd);
}

// The relay's output for the same bytes, printed by a shell in raw mode.
std::string relay_output(const std::vector<std::string>& arguments, const std::string& file) {
    run_options options;
    options.arguments = arguments;
    options.arguments.insert(options.arguments.end(), {"-s", "stty raw -echo; cat '" + file + "'"});
    pty_session session(options);
    EXPECT_TRUE(session.wait_exit(run_timeout).exited);
    const std::string& output = session.output();
    const std::string banner_end = " bytes in tables\r\n";
    const std::size_t start = output.find(banner_end);
    const std::size_t stop = output.rfind("\r\r\nttyxlat ended.");
    if (start == std::string::npos || stop == std::string::npos || stop < start) return "<no banner or end>";
    return output.substr(start + banner_end.size(), stop - start - banner_end.size());
}

TEST(FilterOnly, SameBytesAsTheRelay) {
    temporary_directory directory;
    const std::string map = directory.write_file("shown.map",
                                                 "output\n~ T\n0xe9 e\n"
                                                 "control\n- 0x0e\n+ 0x0f\n"
                                                 "esc(\nA 0x1b '(' B\n");
    // The output line, ESC ( A from the escape table, the off and on bytes,
    // and font selection, which the escape table leaves to the control bytes.
    const std::string capture = "a~\xE9\x1b(A#\x0e~\xE9\x0f~\x1b[11m~\x1b[10m~ end";
    const std::string file = directory.write_file("capture", capture);
    const plain_result filtered = filter(directory, capture, {"-f", map});
    EXPECT_EQ(filtered.exit.status, 0);
    EXPECT_EQ(filtered.error, "");
    EXPECT_EQ(filtered.output, relay_output({"-f", map}, file));
    EXPECT_EQ(filtered.output, "aTe\x1b(B#~\xE9T\x1b[11mT\x1b[10mT end");

    if (!iconv_knows("CP1255")) return;
    const std::string hebrew = "\xE0\xE1\xE2 \x1b[11m\xE0\x1b[10m\xE0";
    const std::string hebrew_file = directory.write_file("hebrew", hebrew);
    const plain_result converted = filter(directory, hebrew, {"-u", "CP1255"});
    EXPECT_EQ(converted.output, relay_output({"-u", "CP1255"}, hebrew_file));
    EXPECT_EQ(converted.output, "אבג \x1b[11m\xE0\x1b[10mא");
}

// As cat and iconv end: SIGPIPE's default action, whatever the parent left
// it at, and no message.
TEST(FilterOnly, ReaderThatGoesAwayEndsItBySigpipe) {
    temporary_directory directory;
    const std::string input = directory.write_file("input", std::string(4 << 20, 'x'));
    const std::string errors = directory.path() + "/errors";
    const std::string status = directory.path() + "/status";
    run_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "trap '' PIPE; { \"$0\" -c < \"$1\" 2> \"$2\"; echo $? > \"$3\"; } | head -c 1 > /dev/null",
                         TTYXLAT_PROGRAM, input, errors, status};
    const plain_result result = run_plain(options, run_timeout);
    EXPECT_EQ(result.exit.status, 0);
    std::ifstream status_file(status);
    int exit_status = -1;
    status_file >> exit_status;
    EXPECT_EQ(exit_status, 128 + SIGPIPE);
    std::ifstream error_file(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(error_file), {}), "");
}

TEST(FilterOnly, FailedWriteGivesStatusOneAndAMessage) {
    temporary_directory directory;
    run_options options;
    options.stdin_file = directory.write_file("input", "text\n");
    // A shell opens /dev/full as standard output for the program.
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec \"$0\" -c > /dev/full", TTYXLAT_PROGRAM};
    const plain_result result = run_plain(options, run_timeout);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "ttyxlat: standard output: No space left on device\n");
}

TEST(FilterOnly, UnreadableInputIsNamedStandardInput) {
    temporary_directory directory;
    run_options options;
    options.arguments = {"-c"};
    options.stdin_file = directory.path();
    const plain_result result = run_plain(options, run_timeout);
    EXPECT_EQ(result.exit.status, 1);
    EXPECT_EQ(result.error, "ttyxlat: standard input: Is a directory\n");
}

TEST(FilterOnly, OptionsThatNeedATerminalOrShellAreUsageErrors) {
    struct usage_case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const usage_case cases[] = {
        {{"-c", "-s", "sh"}, "-c cannot be used with -s"},
        {{"-c", "-p", "auto"}, "-c cannot be used with -p"},
        {{"-c", "-o", "/dev/null"}, "-c cannot be used with -o"},
        {{"-c", "-P"}, "-c cannot be used with -P"},
        {{"-x", "-c"}, "-c cannot be used with -x"},
        // The relay's log: -c keeps none.
        {{"-c", "-d/tmp/ttyxlat-e2e-never-written"}, "-c cannot be used with -d"},
        {{"-d", "-c"}, "-c cannot be used with -d"},
        {{"-c", "ls"}, "-c cannot be used with a command; it reads standard input"},
    };
    for (const usage_case& c : cases) {
        run_options options;
        options.arguments = c.arguments;
        const plain_result result = run_plain(options, run_timeout);
        EXPECT_EQ(result.exit.status, 1) << c.line;
        EXPECT_EQ(result.output, "") << c.line;
        // Under its own name, not the path it was started by.
        EXPECT_EQ(result.error, "ttyxlat: " + c.line + "\n" + usage_text()) << c.line;
    }
}

TEST(ListCodesets, OneSortedLinePerNameWithWhatMinusUDoes) {
    run_options options;
    options.arguments = {"--list-codesets"};
    const plain_result result = run_plain(options, 30s);
    ASSERT_EQ(result.exit.status, 0) << result.error;
    EXPECT_EQ(result.error, "");
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(result.output.substr(at, end - at));
    EXPECT_EQ(at, result.output.size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    const char* const expected[] = {
        "ISO-8859-1 single-byte",
        "KOI8-R single-byte",
        "CP1255 single-byte",
        "EUC-JP multi-byte",
        "BIG5-HKSCS multi-byte",
        "UTF-8 multi-byte",
        "ISO-2022-JP stateful (-u only)",
        "ISO-2022-JP-2 stateful (-u only)",
        "ISO-2022-JP-3 stateful (-u only)",
        "ISO-2022-KR stateful (-u only)",
        "ISO-2022-CN stateful (-u only)",
        "ISO-2022-CN-EXT stateful (-u only)",
        "UTF-7 refused: keeps a shift state or is not byte-oriented (byte 0x2b alone is an "
        "incomplete character): its text cannot share a stream with terminal control sequences",
        "UTF-16 refused: keeps a shift state or is not byte-oriented (byte 0x00 alone is an "
        "incomplete character): its text cannot share a stream with terminal control sequences",
        "VISCII single-byte",
        "TSCII single-byte",
        "IBM037 refused: its control bytes are not ASCII's",
        "IBM930 refused: shifts with SO/SI",
        "ISO646-DE refused: its printable bytes are not ASCII's (0x40), and terminal sequences are made of them",
    };
    for (const char* line : expected) {
        const std::string name = std::string(line).substr(0, std::string(line).find(' '));
        if (!iconv_knows(name.c_str())) continue;
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

}  // namespace
}  // namespace ttyxlat::testing
