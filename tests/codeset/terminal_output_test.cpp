// The shell's output written for a terminal that speaks another codeset than
// UTF-8 (-t): through the output filter and the terminal's conversion, cut
// at every byte, against iconv's conversion of the whole text (with
// transliteration for what the terminal lacks), and hand-written fixtures
// for what iconv has no say in: bytes that are not UTF-8, translation
// switched off, where the writes fall.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "codeset/terminal_codeset.h"
#include "codeset/terminal_output.h"
#include "output/output_filter.h"
#include "codeset/terminal_fixture.h"
#include "support/every_split.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::codeset_pair;
using testing::convert_whole;
using testing::iconv_knows;
using testing::recording_sink;
using testing::transliterate_whole;

// The tables start-up builds for -u `shell` (none: UTF-8) and -t
// `terminal`, the filter's state and what reaches the terminal.
struct terminal_filter {
    translation_tables tables;
    session_codecs codecs;
    filter_state state;
    staging_area staging;
    recording_sink sink;
    std::optional<terminal_output> out;

    // `live`: a live terminal's columns; otherwise iconv's whole
    // transliteration, as -c writes it, the reference most cases compare with.
    terminal_filter(const char* shell, const char* terminal, bool live = false) {
        testing::build_terminal_tables(tables, codecs, shell, terminal);
        if (codecs.shell.iso2022) tables.escape_table = nullptr;
        codecs.terminal->fit_columns(live);
        out.emplace(*codecs.terminal, sink);
    }

    void read(const std::string& block) {
        if (block.empty()) return;
        ASSERT_TRUE(filter_output(state, tables, codecs.shell, bytes_of(block), static_cast<int>(block.size()), staging, *out));
        ASSERT_EQ(staging.staged, 0);
    }

    std::string finish() {
        EXPECT_TRUE(finish_output(state, codecs.shell, staging, *out));
        EXPECT_TRUE(out->finish());
        return sink.all();
    }
};

std::string through_terminal(const char* shell, const char* terminal, const std::vector<std::string>& reads) {
    terminal_filter filter(shell, terminal);
    for (const std::string& block : reads) filter.read(block);
    return filter.finish();
}

void expect_every_split(const char* shell, const char* terminal, const std::string& source,
                        const std::string& expected) {
    testing::for_every_split_in_two(source, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(through_terminal(shell, terminal, reads), expected);
    });
    EXPECT_EQ(through_terminal(shell, terminal, testing::one_byte_per_read(source)), expected);
}

// Colours and a line end around the text: escape sequences pass unchanged.
std::string framed(const std::string& utf8) { return "\x1b[1;31m" + utf8 + "\x1b[0m abc\r\n"; }

const codeset_pair pairs[] = {
    {nullptr, "ISO-8859-1", "café Ünïcödé ½ ©"},
    {nullptr, "KOI8-R", "Привет, мир! ─│┌"},
    {nullptr, "CP1251", "Привет, мир! №„“"},
    {nullptr, "EUC-JP", "日本語のテキスト、カタカナ。ｶﾀｶﾅ 丂"},  // 丂: three bytes (8F ..)
    {nullptr, "SHIFT_JIS", "表示ソフト能力予定 ｱｲｳ"},          // trail bytes 0x5C
    {nullptr, "GBK", "中文字符，简体。"},
    {nullptr, "BIG5", "繁體中文許功蓋"},                       // trail bytes 0x5C
    {"EUC-JP", "SHIFT_JIS", "日本語の表示ソフト ｱｲｳ"},
    {"KOI8-R", "CP1251", "Привет, мир!"},
    {"ISO-2022-JP", "EUC-JP", "日本語のテキスト"},
};

class terminal_output_test : public ::testing::TestWithParam<codeset_pair> {};

TEST_P(terminal_output_test, text_equals_iconv_however_the_reads_are_cut) {
    const codeset_pair& c = GetParam();
    if (!testing::iconv_knows_both(c)) GTEST_SKIP() << "iconv lacks a codeset";
    const std::string text = framed(c.utf8);
    const std::string source = c.shell ? convert_whole(c.shell, "UTF8", text) : text;
    // A shell's return to ASCII in ISO 2022 also reaches the terminal, as
    // ESC ( B, so that no line drawing outlasts it.
    const bool returns_to_ascii = c.shell && std::string(c.shell).starts_with("ISO-2022");
    const std::string shown = returns_to_ascii ? "\x1b[1;31m" + std::string(c.utf8) + "\x1b(B\x1b[0m abc\r\n" : text;
    expect_every_split(c.shell, c.terminal, source, convert_whole(c.terminal, "UTF8", shown));
}

INSTANTIATE_TEST_SUITE_P(pairs, terminal_output_test, ::testing::ValuesIn(pairs));

// Characters the terminal lacks: iconv's transliteration under C.UTF-8,
// whatever this process's own locale (C) would give.
struct lacking_case {
    const char* terminal;
    const char* utf8;
};

void PrintTo(const lacking_case& c, std::ostream* out) { *out << c.terminal; }

const lacking_case lacking_cases[] = {
    {"ISO-8859-1", "é “x” — … € ½ ™ Привет 😀 日本"},
    {"KOI8-R", "café “x” — … € 😀"},
    {"EUC-JP", "café “x” — … € ﬁ 😀"},
    {"SHIFT_JIS", "café “x” — … € 😀"},
    {"ANSI_X3.4-1968", "é “x” — … € ① 😀"},
};

class lacking_character_test : public ::testing::TestWithParam<lacking_case> {};

TEST_P(lacking_character_test, shows_as_iconvs_transliteration) {
    const lacking_case& c = GetParam();
    if (!iconv_knows(c.terminal)) GTEST_SKIP() << "iconv lacks " << c.terminal;
    const std::string text = framed(c.utf8);
    expect_every_split(nullptr, c.terminal, text, transliterate_whole(c.terminal, text));
}

INSTANTIATE_TEST_SUITE_P(terminals, lacking_character_test, ::testing::ValuesIn(lacking_cases));

TEST(terminal_output, transliterates_typographic_marks_as_ascii) {
    EXPECT_EQ(through_terminal(nullptr, "ANSI_X3.4-1968", {"é “x” — … €"}), "e \"x\" -- ... EUR");
}

// Live, each character takes the columns the programs counted for it, the
// table of the terminal's bytes included (the second line is served from it).
TEST(terminal_output, live_transliterations_take_the_characters_columns) {
    terminal_filter filter(nullptr, "ISO-8859-1", true);
    filter.read("€—…⅓ 日́x\n");
    filter.read("€—…⅓ 日́x\n");
    EXPECT_EQ(filter.finish(), "E-.1 ? x\nE-.1 ? x\n");
}

// A UTF-8 shell's bytes that are not UTF-8: each shows as the terminal's
// U+FFFD ("?" on Latin-1), the rest converts.
struct invalid_case {
    const char* name;
    std::vector<std::string> reads;
    std::string expected;
};

void PrintTo(const invalid_case& c, std::ostream* out) { *out << c.name; }

class invalid_utf8_test : public ::testing::TestWithParam<invalid_case> {};

TEST_P(invalid_utf8_test, each_byte_shows_as_replacement) {
    EXPECT_EQ(through_terminal(nullptr, "ISO-8859-1", GetParam().reads), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, invalid_utf8_test,
    ::testing::Values(invalid_case{"truncated_character", {"a\xE6\x97", "b"}, "a??b"},
                      invalid_case{"byte_that_begins_nothing", {"\xFF\x80\xC3\xA9"}, "??\xE9"},
                      invalid_case{"surrogate", {"\xED\xA0\x80"}, "???"},
                      invalid_case{"overlong_slash", {"\xC0\xAF"}, "??"},
                      invalid_case{"cut_by_escape", {"\xC3", "\x1b[m"}, "?\x1b[m"},
                      invalid_case{"cut_by_the_end", {"ab\xE2\x82"}, "ab??"}),
    [](const auto& info) { return std::string(info.param.name); });

// Translation off (SGR 11): the shell's bytes reach the terminal as they
// are until SGR 10 turns it on again.
TEST(terminal_output, translation_off_passes_the_shells_bytes) {
    const std::string source = "\xC3\xA9\x1b[11m\xE9\xC3\xA9\x1b[10m\xC3\xA9";
    const std::string expected = "\xE9\x1b[11m\xE9\xC3\xA9\x1b[10m\xE9";
    expect_every_split(nullptr, "ISO-8859-1", source, expected);
}

TEST(terminal_output, character_cut_by_translation_off_shows_as_replacement) {
    terminal_filter filter(nullptr, "ISO-8859-1");
    // The map's off byte arrives between the two bytes of é.
    filter.tables.map_off_char = 0x0E;
    filter.read("\xC3");
    filter.read("\x0E\xA9");
    EXPECT_EQ(filter.finish(), "?\xA9");
}

TEST(terminal_output, a_read_is_one_write) {
    std::string text;
    while (text.size() < 30000) text += "日本語のテキスト、カタカナ。\r\n";
    terminal_filter filter(nullptr, "EUC-JP");
    filter.read(text);
    EXPECT_EQ(filter.sink.writes.size(), 1u);
    EXPECT_EQ(filter.finish(), convert_whole("EUC-JP", "UTF8", text));
}

TEST(terminal_output, a_read_longer_than_the_buffer_is_written_whole_in_order) {
    // ½ becomes " 1/2 ": more than twice its UTF-8, past the buffer.
    std::string text;
    while (text.size() < 3 * relay_buffer_size) text += "½";
    terminal_filter filter(nullptr, "ANSI_X3.4-1968");
    for (std::size_t at = 0; at < text.size(); at += 32000) filter.read(text.substr(at, 32000));
    EXPECT_EQ(filter.finish(), transliterate_whole("ANSI_X3.4-1968", text));
}

}  // namespace
}  // namespace ttyxlat
