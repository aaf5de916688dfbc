// A terminal that speaks another codeset than UTF-8 (-t), run for real: the
// test's pseudo-terminal stands for the legacy terminal. What the shell
// prints reaches it in its codeset, escape sequences intact, full-screen
// programs included; what it types reaches the shell in the shell's
// codeset. Expected bytes come from iconv's conversion of whole strings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/iconv_reference.h"
#include "support/pty_session.h"
#include "support/shell_commands.h"
#include "support/terminal_checks.h"

namespace ttyxlat::testing {
namespace {

constexpr auto shell_timeout = 10s;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text without its CSI sequences: a program that is unsure of a
// character's width places the next one with a cursor movement.
std::string without_csi(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

struct terminal_case {
    const char* name;
    const char* shell;  // -u, or null: UTF-8
    const char* terminal;
    const char* utf8;   // text both sides have
};

void PrintTo(const terminal_case& c, std::ostream* out) { *out << c.name; }

const terminal_case terminal_cases[] = {
    {"Latin1", nullptr, "ISO-8859-1", "café Ünïcödé"},
    {"Koi8r", nullptr, "KOI8-R", "Привет, мир"},
    {"EucJp", nullptr, "EUC-JP", "日本語のテキスト"},
    {"ShiftJis", nullptr, "SHIFT_JIS", "表示ソフト能力"},
    {"Big5", nullptr, "BIG5", "繁體中文許功蓋"},
    {"EucJpShellShiftJisTerminal", "EUC-JP", "SHIFT_JIS", "日本語の表示"},
    {"Koi8rShellCp1251Terminal", "KOI8-R", "CP1251", "Привет, мир"},
};

class TerminalCodeset : public ::testing::TestWithParam<terminal_case> {
protected:
    void SetUp() override {
        const terminal_case& c = GetParam();
        if ((c.shell && !iconv_knows(c.shell)) || !iconv_knows(c.terminal))
            GTEST_SKIP() << "iconv on this machine lacks a codeset";
    }
    std::vector<std::string> codeset_options() const {
        std::vector<std::string> options = {"-t", GetParam().terminal};
        if (GetParam().shell) options.insert(options.end(), {"-u", GetParam().shell});
        return options;
    }
    std::string in_shell(const std::string& utf8) const {
        return GetParam().shell ? convert_whole(GetParam().shell, "UTF8", utf8) : utf8;
    }
    std::string in_terminal(const std::string& utf8) const {
        return convert_whole(GetParam().terminal, "UTF8", utf8);
    }
};

TEST_P(TerminalCodeset, FileCatByTheShellReachesTheTerminalInItsCodeset) {
    temporary_directory directory;
    const std::string text = "\x1b[1;31m" + std::string(GetParam().utf8) + "\x1b[0m\r\n";
    const std::string file = directory.write_file("text", in_shell(text));
    run_options options;
    options.arguments = codeset_options();
    options.arguments.insert(options.arguments.end(), {"-q", "-s", "stty raw -echo; cat '" + file + "'"});
    pty_session session(options);
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_EQ(session.output(), in_terminal(text));
    EXPECT_EQ(session.error_output(), "");
}

TEST_P(TerminalCodeset, TypedBytesReachTheShellInItsCodeset) {
    const std::string expected = in_shell(GetParam().utf8);
    run_options options;
    options.arguments = codeset_options();
    options.arguments.insert(options.arguments.end(),
                             {"-s", "stty raw -echo; echo ready; head -c " + std::to_string(expected.size()) +
                                        " | od -An -tx1 | tr -d '\\n'; echo; echo done"});
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    session.send_in_two_pieces(in_terminal(GetParam().utf8));
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    EXPECT_TRUE(contains(session.output().substr(from), hex_pairs(expected)))
        << "expected" << hex_pairs(expected) << " in " << session.output().substr(from);
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalCodeset, ::testing::ValuesIn(terminal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each takes the columns the programs counted for it: iconv's text where it
// fits ("x" for “x”), else as much of it as fits ("-" for "--", "E" for
// "EUR"), the wide 日 its "?" and a space. (-c keeps the whole text: see
// FilterOnly.)
TEST(TerminalCodesetOutput, CharactersTheTerminalLacksTakeTheirOwnColumns) {
    temporary_directory directory;
    const std::string file = directory.write_file("text", "café “x” — … € 日|\n");
    run_options options;
    options.arguments = {"-q", "-t", "ISO-8859-1", "-s", "stty raw -echo; cat '" + file + "'"};
    pty_session session(options);
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_EQ(session.output(), "caf\xE9 \"x\" - . E ? |\n");
}

// A serial line has IUTF8 off; the UTF-8 shell's terminal has it all the
// same, so Backspace after é erases both its bytes.
TEST(TerminalCodesetTyping, BackspaceAfterALetterLeavesNothingOnASerialLine) {
    run_options options;
    termios serial_line = cooked_user_terminal();
    serial_line.c_iflag &= ~static_cast<tcflag_t>(IUTF8 | ISTRIP);
    serial_line.c_cflag = (serial_line.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    options.attributes = serial_line;
    options.arguments = {"-q", "-t", "ISO-8859-1", "sh", "-c", "read line; printf '[%s]' \"$line\" | od -An -c"};
    pty_session session(options);
    session.drain_for(300ms);
    session.send("\xE9");
    session.drain_for(100ms);
    session.send(std::string(1, static_cast<char>(serial_line.c_cc[VERASE])) + "x\r");
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_TRUE(contains(session.output(), "[   x   ]")) << session.output();
}

// Full-screen programs on a UTF-8 system, shown on the legacy terminal:
// the screen holds the file's text in the terminal's codeset, and the
// program's own escape sequences (the alternate screen) arrive whole.
struct screen_case {
    const char* name;
    const char* terminal;
    const char* utf8;
    const char* program;  // skipped where it is not installed
    const char* command;  // run on the file; "%s" is its path
    const char* quit;
};

void PrintTo(const screen_case& c, std::ostream* out) { *out << c.name; }

// Whether `program` is an executable in a directory of PATH.
bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view directories = path ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t end = directories.find(':');
        std::string directory(directories.substr(0, end));
        if (directory.empty()) directory = ".";
        if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string_view::npos) return false;
        directories.remove_prefix(end + 1);
    }
}

class FullScreenProgram : public ::testing::TestWithParam<screen_case> {};

TEST_P(FullScreenProgram, ShowsAUtf8FileInTheTerminalsCodeset) {
    const screen_case& c = GetParam();
    if (!installed(c.program)) GTEST_SKIP() << c.program << " is not installed";
    if (!iconv_knows(c.terminal)) GTEST_SKIP() << "no " << c.terminal;
    temporary_directory directory;
    const std::string file = directory.write_file("text", std::string(c.utf8) + "\n");
    char command[512];
    std::snprintf(command, sizeof command, c.command, file.c_str());
    run_options options;
    options.arguments = {"-q", "-t", c.terminal, "-s", command};
    options.environment = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"HOME", directory.path()}};
    pty_session session(options);
    const std::string shown = convert_whole(c.terminal, "UTF8", c.utf8);
    bool found = false;
    for (int tries = 0; tries < 100 && !found; ++tries) {
        session.drain_for(100ms);
        found = contains(without_csi(session.output()), shown);
    }
    ASSERT_TRUE(found) << session.output() << session.error_output();
    EXPECT_TRUE(contains(session.output(), "\x1b[?1049h")) << session.output();
    session.send(c.quit);
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FullScreenProgram,
    ::testing::Values(screen_case{"LessLatin1", "ISO-8859-1", "Grüße aus Köln", "less", "less '%s'", "q"},
                      screen_case{"LessEucJp", "EUC-JP", "日本語のテキスト", "less", "less '%s'", "q"},
                      screen_case{"VimLatin1", "ISO-8859-1", "Grüße aus Köln", "vim", "vim -u NONE -N -n '%s'",
                                  ":q!\r"},
                      screen_case{"VimEucJp", "EUC-JP", "日本語のテキスト", "vim", "vim -u NONE -N -n '%s'", ":q!\r"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat::testing
