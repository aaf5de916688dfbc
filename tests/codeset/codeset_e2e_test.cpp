// Multi-byte codesets (-u) run for real: a Japanese, a Chinese and a Korean
// codeset, the shell's output shown as UTF-8 and typed characters reaching
// the shell in its codeset. Expected bytes come from iconv's conversion of
// whole strings, never from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "codeset/iso2022_reference.h"
#include "support/iconv_reference.h"
#include "support/pty_session.h"
#include "support/shell_commands.h"

namespace ttyxlat::testing {
namespace {

constexpr auto shell_timeout = 10s;
const std::string fffd = "\xEF\xBF\xBD";
// Written after the user's modes come back, so its "\r\n" arrives as
// "\r\r\n".
const std::string end_message = "\r\r\nttyxlat ended.";


// The bytes as a printf format of octal escapes, so the command line
// itself stays ASCII.
std::string octal(const std::string& bytes) {
    std::string text;
    char escape[8];
    for (unsigned char b : bytes) {
        std::snprintf(escape, sizeof escape, "\\%03o", b);
        text += escape;
    }
    return text;
}

// What the shell command wrote, as the user received it: between the
// banner and the end message, with the shell's terminal raw so no byte is
// changed on the way.
std::string shell_output(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
    run_options options;
    options.arguments = arguments;
    pty_session session(options);
    exit_result result = session.wait_exit(shell_timeout);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    if (errors) *errors = session.error_output();
    else EXPECT_EQ(session.error_output(), "");
    const std::string& output = session.output();
    const std::string banner_end = " bytes in tables\r\n";
    const std::size_t start = output.find(banner_end);
    const std::size_t stop = output.rfind(end_message);
    if (start == std::string::npos || stop == std::string::npos || stop < start) return "<no banner or end>";
    return output.substr(start + banner_end.size(), stop - start - banner_end.size());
}

std::string raw_printf(const std::string& format) { return "stty raw -echo; printf '" + format + "'"; }

// The pieces one after another, appended in order (GCC 12's -Wrestrict
// misreads a one-character literal put in front of a temporary string).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

struct language_case {
    const char* name;
    const char* codeset;
    const char* utf8;
};

void PrintTo(const language_case& c, std::ostream* out) { *out << c.name; }

const language_case languages[] = {
    {"JapaneseEucJp", "EUC-JP", "日本語のテキスト、カタカナ。ｶﾀｶﾅ"},
    {"JapaneseShiftJis", "SHIFT_JIS", "表示ソフト能力予定"},
    {"ChineseGbk", "GBK", "中文字符，简体。"},
    {"ChineseGb18030", "GB18030", "中文€😀é"},
    {"ChineseBig5", "BIG5", "繁體中文許功蓋"},
    {"KoreanEucKr", "EUC-KR", "한국어 텍스트"},
};

class MultiByteCodeset : public ::testing::TestWithParam<language_case> {
protected:
    void SetUp() override {
        if (!iconv_knows(GetParam().codeset))
            GTEST_SKIP() << "iconv on this machine does not know " << GetParam().codeset;
        text = convert_whole(GetParam().codeset, "UTF8", GetParam().utf8);
        shown = convert_whole("UTF8", GetParam().codeset, text);
    }
    std::string text;   // in the codeset
    std::string shown;  // iconv's UTF-8 of it
};

TEST_P(MultiByteCodeset, ShellOutputIsShownAsUtf8) {
    EXPECT_EQ(shell_output({"-u", GetParam().codeset, "-s", raw_printf(joined({"<", octal(text), ">"}))}),
              joined({"<", shown, ">"}));
}

// Characters cut across the shell's writes at every byte: the stream
// decoder's every-split unit test (tests/codeset/stream_decoder_test.cpp).

TEST_P(MultiByteCodeset, TypedCharactersReachTheShellInItsCodeset) {
    run_options options;
    options.arguments = {"-u", GetParam().codeset, "-s",
                         "stty raw -echo; echo ready; head -c " + std::to_string(text.size()) +
                             " | od -An -tx1 | tr -d '\\n'; echo; echo done"};
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    session.send_in_two_pieces(GetParam().utf8);
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    EXPECT_NE(session.output().find(hex_pairs(text), from), std::string::npos)
        << "expected" << hex_pairs(text) << " in " << session.output().substr(from);
    exit_result result = session.wait_exit(shell_timeout);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(session.error_output(), "");
}

TEST(MultiByteInput, CharacterTheCodesetLacksRingsTheBellAndSendsNothing) {
    if (!iconv_knows("EUC-KR")) GTEST_SKIP() << "no EUC-KR";
    run_options options;
    options.arguments = {"-u", "EUC-KR", "-s",
                         "stty raw -echo; echo ready; head -c 4 | od -An -tx1 | tr -d '\\n'; echo; echo done"};
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    // 😀 is not in EUC-KR; the broken C3 and the stray 80 are not UTF-8.
    session.send("a\xF0\x9F\x98\x80\xC3" "b\x80" "\xED\x95\x9C");
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    const std::string after = session.output().substr(from);
    EXPECT_NE(after.find(" 61 62 c7 d1"), std::string::npos) << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\x07'), 1) << after;
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
}

INSTANTIATE_TEST_SUITE_P(Languages, MultiByteCodeset, ::testing::ValuesIn(languages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultiByteOutput, ControlSequencesPassAndSwitchTranslation) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    const std::string a = convert_whole("EUC-JP", "UTF8", "あ");
    // A character cut by ESC: U+FFFD, then the sequence as sent; SGR 11
    // switches conversion off (the bytes pass raw) and SGR 10 on again.
    EXPECT_EQ(shell_output({"-u", "EUC-JP", "-s",
                            raw_printf(octal(a.substr(0, 1)) + "\\033[11m" + octal(a) + "\\033[10m" + octal(a))}),
              fffd + "\x1b[11m" + a + "\x1b[10mあ");
}

TEST(MultiByteOutput, OscTitleUnderShiftJisKeepsItsTerminator) {
    if (!iconv_knows("SHIFT_JIS")) GTEST_SKIP() << "no SHIFT_JIS";
    // 表 is 95 5C: its trail byte is a backslash, which must not end the
    // string; the real ESC \ must pass as sent, not become a yen sign.
    const std::string title = convert_whole("SHIFT_JIS", "UTF8", "表示");
    EXPECT_EQ(shell_output({"-u", "SHIFT_JIS", "-s", raw_printf("\\033]0;" + octal(title) + "\\033\\\\ ok")}),
              "\x1b]0;表示\x1b\\ ok");
}

TEST(MultiByteOutput, IncompleteCharacterWhenTheShellEndsIsShown) {
    if (!iconv_knows("GBK")) GTEST_SKIP() << "no GBK";
    EXPECT_EQ(shell_output({"-u", "GBK", "-s", raw_printf("x\\326")}), "x" + fffd);
}

TEST(MultiByteOutput, Utf8ItselfPassesValidTextAndMarksInvalidBytes) {
    EXPECT_EQ(shell_output({"-u", "UTF-8", "-s", raw_printf("\\303\\251 \\303( \\377")}),
              "é " + fffd + "( " + fffd);
}

TEST(MultiByteOutput, MapFileLinesThatCannotApplyAreNamedAndControlBytesWork) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    temporary_directory directory;
    const std::string map = directory.write_file("switch.map",
                                                 "input\n~ @\n"
                                                 "output\n~ T\n"
                                                 "control\n- 0x0e\n+ 0x0f\n");
    const std::string a = convert_whole("EUC-JP", "UTF8", "あ");
    std::string errors;
    // The output line is not used ('~' stays), the control bytes are.
    EXPECT_EQ(shell_output({"-u", "EUC-JP", "-f", map, "-s",
                            raw_printf(joined({"~", octal(a), "\\016", octal(a), "\\017", octal(a)}))},
                           &errors),
              "~あ" + a + "あ");
    EXPECT_EQ(errors, "ttyxlat: " + map +
                          ": input, dead and output lines do not apply to the multi-byte codeset "
                          "EUC-JP; only its control and esc( lines are used\n");
}


// ---------------------------------------------------------------------------
// Codesets with shift sequences (ISO 2022).

const std::string japanese = "日本語のテキスト、カタカナ。漢字";

TEST(StatefulCodeset, PrintfOfJapaneseIsShownAsUtf8) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP() << "no ISO-2022-JP";
    const std::string text = convert_whole("ISO-2022-JP", "UTF8", japanese + " abc");
    EXPECT_EQ(shell_output({"-u", "ISO-2022-JP", "-s", raw_printf(joined({"<", octal(text), ">"}))}),
              joined({"<", iconv_reading_with_ascii_designations("ISO-2022-JP", text), ">"}));
}

TEST(StatefulCodeset, CatOfAFileIsShownAsUtf8) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP() << "no ISO-2022-JP";
    temporary_directory directory;
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += convert_whole("ISO-2022-JP", "UTF8", japanese + " " + std::to_string(line) + " 行\n");
    const std::string file = directory.write_file("japanese.txt", text);
    EXPECT_EQ(shell_output({"-u", "ISO-2022-JP", "-s", "stty raw -echo; cat " + file}),
              iconv_reading_with_ascii_designations("ISO-2022-JP", text));
}

TEST(StatefulCodeset, LineDrawingThenTextAsOnAUtf8Terminal) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP() << "no ISO-2022-JP";
    // The terminal gets ESC ( 0 and ESC ( B as sent, and the kanji after.
    EXPECT_EQ(shell_output({"-u", "ISO-2022-JP", "-s",
                            raw_printf("\\033(0lqqk\\033(B ok \\033$BF|\\033(B\\033[1m!\\033[0m")}),
              "\x1b(0lqqk\x1b(B ok 日\x1b(B\x1b[1m!\x1b[0m");
}

// The terminal's own character sets and the way back from a cut stream, as
// full-screen programs and an interrupted cat leave them.
TEST(StatefulCodeset, TerminalSetsAndCutTextAsRunDirectly) {
    struct terminal_case {
        const char* what;
        const char* codeset;
        std::string format;  // for printf
        std::string expected;
    };
    const terminal_case cases[] = {
        {"cursor save and restore around a line-drawing G0", "ISO-2022-JP",
         "\\033(0\\0337\\033(B\\0338\\033(Bqqq text\\n", "\x1b(0\x1b" "7\x1b(B\x1b" "8\x1b(Bqqq text\n"},
        {"line drawing through G1 and SO/SI", "ISO-2022-KR", "\\033(B\\033)0\\016lqqk\\017 ok",
         "\x1b(B\x1b)0\x0elqqk\x0f ok"},
        {"line drawing through G1 and SO/SI", "ISO-2022-CN", "\\033(B\\033)0\\016lqqk\\017 ok",
         "\x1b(B\x1b)0\x0elqqk\x0f ok"},
        {"a kanji run cut before its end, a line feed and a prompt", "ISO-2022-JP",
         "ascii\\n\\033$BF|K\\\\' ; printf '\\n$ ", "ascii\n日本\n$ "},
        {"RIS after a cut", "ISO-2022-JP", "\\033$BF|\\033c$ ", "日\x1b" "c$ "},
    };
    for (const terminal_case& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        SCOPED_TRACE(std::string(c.codeset) + ": " + c.what);
        EXPECT_EQ(shell_output({"-u", c.codeset, "-s", raw_printf(c.format)}), c.expected);
    }
}

TEST(StatefulCodeset, CharacterHeldWhenTheShellEndsIsShown) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP() << "no ISO-2022-JP";
    EXPECT_EQ(shell_output({"-u", "ISO-2022-JP", "-s", raw_printf("x\\033$BF")}), "x" + fffd);
}

// Each keystroke reaches the shell self-contained: typed in separate reads,
// read back by od inside the session.
TEST(StatefulInput, TypedCharactersReachTheShellEachBackInAscii) {
    struct typed_case {
        const char* codeset;
        std::vector<std::string> keys;
        std::string expected;  // in the codeset
    };
    const std::string esc = "\x1b";
    const typed_case cases[] = {
        {"ISO-2022-JP", {"日", "本", "a"}, esc + "$BF|" + esc + "(B" + esc + "$BK\\" + esc + "(Ba"},
        {"ISO-2022-KR", {"한", "국", "a"}, esc + "$)C\x0eGQ\x0f\x0e\x31\x39\x0f" "a"},
        {"ISO-2022-CN", {"中", "a"}, esc + "$)A\x0eVP\x0f" "a"},
    };
    for (const typed_case& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        run_options options;
        options.arguments = {"-u", c.codeset, "-s",
                             "stty raw -echo; echo ready; head -c " + std::to_string(c.expected.size()) +
                                 " | od -An -tx1 | tr -d '\\n'; echo; echo done"};
        pty_session session(options);
        ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
        const std::size_t from = session.output().size();
        for (const std::string& key : c.keys) {
            session.send(key);
            session.drain_for(150ms);
        }
        ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << c.codeset << session.output();
        EXPECT_NE(session.output().find(hex_pairs(c.expected), from), std::string::npos)
            << c.codeset << ": expected" << hex_pairs(c.expected) << " in " << session.output().substr(from);
        EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
        EXPECT_EQ(session.error_output(), "");
    }
}

TEST(StatefulOutput, MapFileEscapeLinesAreSetAsideAndControlBytesWork) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP() << "no ISO-2022-JP";
    temporary_directory directory;
    const std::string map = directory.write_file("switch.map",
                                                 "esc(\nB X\n"
                                                 "control\n- 0x01\n+ 0x02\n");
    std::string errors;
    // ESC ( B stays the codeset's; the off byte passes the next bytes raw.
    EXPECT_EQ(shell_output({"-u", "ISO-2022-JP", "-f", map, "-s",
                            raw_printf("\\033$BF|\\033(Ba\\001\\033$BF|\\002\\033(B")},
                           &errors),
              "日\x1b(Ba\x1b$BF|\x1b(B");
    EXPECT_EQ(errors, "ttyxlat: " + map + ": esc( lines do not apply to the codeset ISO-2022-JP, whose ESC ( sequences "
                            "are its own; they are set aside\n");
}

// Converters that hold a letter back to see whether a combining mark
// follows: each byte still shows its own character.
TEST(SingleByteCodeset, EachByteShowsItsOwnCharacter) {
    const std::pair<const char*, std::string> cases[] = {
        {"CP1255", "\xE0\xE1\xE2"},  // alef, bet, gimel
        {"CP1258", "\xC3\xE2\xF5"},
        {"TCVN5712-1", "\xB8\xB9\xBA"},
    };
    for (const auto& [codeset, bytes] : cases) {
        if (!iconv_knows(codeset)) continue;
        EXPECT_EQ(shell_output({"-u", codeset, "-s", raw_printf(joined({"<", octal(bytes), ">"}))}),
                  joined({"<", convert_whole("UTF8", codeset, bytes), ">"}))
            << codeset;
    }
}

TEST(SingleByteCodeset, TypedCharacterIconvWritesAsTwoBytesIsSent) {
    if (!iconv_knows("CP1258")) GTEST_SKIP() << "no CP1258";
    run_options options;
    options.arguments = {"-u", "CP1258", "-s",
                         "stty raw -echo; echo ready; head -c 3 | od -An -tx1 | tr -d '\\n'; echo; echo done"};
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    // ẫ: no byte of CP1258 alone; iconv writes a-circumflex and a
    // combining tilde. Then a letter the table has.
    session.send("\xE1\xBA\xAB" "\xC3\xA2");
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    const std::string after = session.output().substr(from);
    EXPECT_NE(after.find(hex_pairs(convert_whole("CP1258", "UTF8", "ẫâ"))), std::string::npos) << after;
    EXPECT_EQ(after.find('\x07'), std::string::npos) << after;
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
}

// A letter and its combining marks typed in one read (as some systems and
// pastes send them) reach the shell as iconv writes the precomposed letter,
// on the single-byte and the stateful path.
TEST(DecomposedInput, LetterAndMarksGoAsIconvWritesThemComposed) {
    struct typed_case {
        const char* codeset;
        const char* typed;
        const char* composed;
    };
    const typed_case cases[] = {
        {"CP1258", "a\u0302\u0303x", "ẫx"},
        {"TCVN5712-1", "a\u0302\u0303x", "ẫx"},
        {"ISO-2022-JP-3", "か\u309Ax", "か\u309Ax"},
    };
    for (const typed_case& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        const std::string expected = convert_whole(c.codeset, "UTF8", c.composed);
        run_options options;
        options.arguments = {"-u", c.codeset, "-s",
                             "stty raw -echo; echo ready; head -c " + std::to_string(expected.size()) +
                                 " | od -An -tx1 | tr -d '\\n'; echo; echo done"};
        pty_session session(options);
        ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
        const std::size_t from = session.output().size();
        session.send(c.typed);
        ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << c.codeset << session.output();
        const std::string after = session.output().substr(from);
        EXPECT_NE(after.find(hex_pairs(expected)), std::string::npos) << c.codeset << after;
        EXPECT_EQ(after.find('\x07'), std::string::npos) << c.codeset << after;
        EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    }
}

TEST(MultiByteInput, BaseAndCombiningMarkTypedTogetherGoAsOneCharacter) {
    if (!iconv_knows("BIG5-HKSCS")) GTEST_SKIP() << "no BIG5-HKSCS";
    run_options options;
    options.arguments = {"-u", "BIG5-HKSCS", "-s",
                         "stty raw -echo; echo ready; head -c 3 | od -An -tx1 | tr -d '\\n'; echo; echo done"};
    pty_session session(options);
    ASSERT_TRUE(session.wait_for("ready", shell_timeout)) << session.error_output();
    const std::size_t from = session.output().size();
    session.send("Ê\u0304x");
    ASSERT_TRUE(session.wait_for("done", shell_timeout, from)) << session.output();
    const std::string after = session.output().substr(from);
    EXPECT_NE(after.find(hex_pairs(convert_whole("BIG5-HKSCS", "UTF8", "Ê\u0304x"))), std::string::npos) << after;
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
}

}  // namespace
}  // namespace ttyxlat::testing
