// What a terminal that speaks another codeset than UTF-8 (-t) types, through
// the input pipeline to the shell: known text in the terminal's codeset cut
// at every byte (expected bytes from iconv's conversion of whole strings),
// bytes that are no character, characters the shell lacks, mouse reports.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "codeset/terminal_codeset.h"
#include "input/input_walk.h"
#include "codeset/terminal_fixture.h"
#include "support/every_split.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

using testing::codeset_pair;
using testing::convert_whole;
using testing::iconv_knows;

using terminal_typing_fixture = testing::typing_keyboard;
using testing::typed;

typed type_in_reads(const char* shell, const char* terminal, const std::vector<std::string>& reads) {
    terminal_typing_fixture fixture(shell, terminal);
    return fixture.type(reads);
}

const codeset_pair pairs[] = {
    {nullptr, "ISO-8859-1", "café Ünïcödé ½"},
    {nullptr, "KOI8-R", "Привет, мир!"},
    {nullptr, "CP1251", "Привет, мир! №"},
    {nullptr, "EUC-JP", "日本語のテキスト ｶﾀｶﾅ 丂"},  // ｶ: 8E ..; 丂: 8F .. ..
    {nullptr, "SHIFT_JIS", "表示ソフト能力 ｱｲｳ"},      // trail bytes 0x5C
    {nullptr, "GBK", "中文字符，简体。"},
    {nullptr, "BIG5", "繁體中文許功蓋"},
    {"EUC-JP", "SHIFT_JIS", "日本語の表示ソフト ｱｲｳ"},
    {"KOI8-R", "CP1251", "Привет, мир!"},
};

class terminal_typing_test : public ::testing::TestWithParam<codeset_pair> {};

TEST_P(terminal_typing_test, reaches_the_shell_in_its_codeset_however_the_reads_are_cut) {
    const codeset_pair& c = GetParam();
    if (!testing::iconv_knows_both(c)) GTEST_SKIP() << "iconv lacks a codeset";
    const std::string text = std::string(c.utf8) + "\r\x1b[A";
    const std::string keys = convert_whole(c.terminal, "UTF8", text);
    const std::string expected = c.shell ? convert_whole(c.shell, "UTF8", text) : text;
    testing::for_every_split_in_two(keys, [&](const std::vector<std::string>& reads) {
        const typed got = type_in_reads(c.shell, c.terminal, reads);
        EXPECT_EQ(got.shell, expected);
        EXPECT_EQ(got.user, "");
    });
    EXPECT_EQ(type_in_reads(c.shell, c.terminal, testing::one_byte_per_read(keys)).shell, expected);
}

INSTANTIATE_TEST_SUITE_P(pairs, terminal_typing_test, ::testing::ValuesIn(pairs));

struct fixture_case {
    const char* name;
    const char* shell;
    const char* terminal;
    std::vector<std::string> reads;
    std::string to_shell;
    std::string to_user;
};

void PrintTo(const fixture_case& c, std::ostream* out) { *out << c.name; }

const std::string click = "\x1b[M";

class terminal_typing_fixture_test : public ::testing::TestWithParam<fixture_case> {};

TEST_P(terminal_typing_fixture_test, gives_the_shell_what_the_fixture_says) {
    const fixture_case& c = GetParam();
    const typed got = type_in_reads(c.shell, c.terminal, c.reads);
    EXPECT_EQ(got.shell, c.to_shell);
    EXPECT_EQ(got.user, c.to_user);
}

INSTANTIATE_TEST_SUITE_P(
    cases, terminal_typing_fixture_test,
    ::testing::Values(
        // A lead byte and a byte that cannot follow it: the lead is dropped.
        fixture_case{"lead_without_its_trail_dropped", nullptr, "EUC-JP", {"a\xA4", "b"}, "ab", ""},
        fixture_case{"lead_cut_by_control_byte_dropped", nullptr, "SHIFT_JIS", {"\x81", "\x7F"}, "\x7F", ""},
        fixture_case{"undefined_byte_dropped", nullptr, "CP1251", {"a\x98" "b"}, "ab", ""},
        // 日 typed for a KOI8-R shell: nothing, and the bell.
        fixture_case{"character_the_shell_lacks_rings_the_bell", "KOI8-R", "EUC-JP", {"a\xC6\xFC" "b"}, "ab",
                     "\x07"},
        // The report's column and row bytes are numbers, not Latin-1.
        fixture_case{"mouse_report_bytes_pass", nullptr, "ISO-8859-1", {click + " \xE9\xF0" "\xE9"},
                     click + " \xE9\xF0" "\xC3\xA9", ""},
        fixture_case{"mouse_report_split_between_reads", nullptr, "EUC-JP", {click, " \xA4", "\xA2\xA4\xA2"},
                     click + " \xA4\xA2" "\xE3\x81\x82", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A map file's input lines name the terminal's own bytes: a mapped byte is
// looked up before it is decoded, and the others are decoded as usual.
TEST(terminal_typing, map_input_lines_see_the_terminals_bytes) {
    terminal_typing_fixture fixture(nullptr, "ISO-8859-1");
    fixture.tables.root_input_table[0xE9] = input_node{nullptr, 'E'};
    fixture.tables.input_set_by_map[0xE9] = true;
    fixture.tables.input_mapping = true;
    for (const std::vector<std::string>& reads :
         {std::vector<std::string>{"a\xE9\xE8"}, testing::one_byte_per_read("a\xE9\xE8")})
        EXPECT_EQ(fixture.type(reads).shell, "aE\xC3\xA8");
}

// A stateful shell gets each read's characters with their designation and
// the return to ASCII, as iconv writes the same text whole.
TEST(terminal_typing, reaches_a_stateful_shell_with_its_shifts) {
    if (!iconv_knows("ISO-2022-JP") || !iconv_knows("EUC-JP")) GTEST_SKIP() << "iconv lacks a codeset";
    const std::string text = "日本語のテキスト";
    const typed got = type_in_reads("ISO-2022-JP", "EUC-JP", {convert_whole("EUC-JP", "UTF8", text)});
    EXPECT_EQ(got.shell, convert_whole("ISO-2022-JP", "UTF8", text));
    EXPECT_EQ(got.user, "");
}

}  // namespace
}  // namespace ttyxlat
