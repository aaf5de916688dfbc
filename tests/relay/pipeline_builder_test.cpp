// The shown pipeline with -u and -t together: where the shell's per-byte
// table composes with the terminal's codeset, the composed table must show
// byte for byte what the two stages (the table into UTF-8, then the
// terminal's encoder) show, on every byte, with translation switched off
// and on, the map's control bytes and ESC ( x, however the reads are cut;
// and on whole text what iconv converts. The same for a multi-byte shell
// codeset whose cells are made in the terminal's bytes, with invalid bytes,
// characters cut by control bytes and by the end; and for an ISO 2022 shell
// codeset, whose decoder also passes the raw bytes of the terminal's
// strings. Tables that do not compose keep the two stages.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "relay/pipeline_builder.h"
#include "support/every_split.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "support/typing_keyboard.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::convert_whole;
using testing::iconv_knows;
using testing::recording_sink;

constexpr unsigned char off_byte = 0x0E;
constexpr unsigned char on_byte = 0x0F;

struct shown_tables {
    translation_tables tables;
    session_codecs codecs;
};

void set_string(translation_tables& tables, string_table& table, unsigned char c, const std::string& bytes) {
    table[c] = tables.new_string(bytes_of(bytes), bytes.size());
}

// The tables start-up builds for -u `shell` (null: UTF-8, with a map whose
// high half is Cyrillic letters) and -t `terminal`, with a few strings of
// every shape, the control bytes and an esc( table.
std::unique_ptr<shown_tables> make_tables(const char* shell, const char* terminal) {
    auto made = std::make_unique<shown_tables>();
    translation_tables& tables = made->tables;
    testing::build_terminal_tables(tables, made->codecs, shell, terminal);
    string_table& output = *tables.output_table;
    if (!shell) {
        for (int c = 0x80; c < 256; ++c) {
            unsigned char letter[2];
            const int length = encode_utf8(0x0400 + static_cast<char32_t>(c - 0x80), letter);
            output[c] = tables.new_string(letter, static_cast<std::size_t>(length));
        }
    }
    set_string(tables, output, 'A', "Ж");
    set_string(tables, output, 0xC0, "«ok»—…");  // longer than the inline copy
    set_string(tables, output, 0xC1, "");
    set_string(tables, output, 0xC2, "\xEF\xBF\xBD");
    set_string(tables, output, 0xC3, "😀");
    tables.map_off_char = off_byte;
    tables.map_on_char = on_byte;
    tables.escape_table = tables.new_string_table();
    set_string(tables, *tables.escape_table, '0', "─");
    set_string(tables, *tables.escape_table, 'x', "é€");
    set_string(tables, *tables.escape_table, 'B', "");
    return made;
}

struct shown_result {
    std::string bytes;
    bool composed;
};

shown_result show(const shown_tables& made, shown_reader reader, shown_composition composition,
                  const std::vector<std::string>& reads) {
    auto filter = std::make_unique<filter_state>();
    auto staging = std::make_unique<staging_area>();
    auto plan = std::make_unique<output_plan>();
    recording_sink device;
    shown_pipeline pipeline(*filter, made.tables, made.codecs, device, reader, composition);
    plan_output(pipeline.tables(), *plan);
    const filter_destination out = pipeline.destination();
    for (const std::string& read : reads)
        EXPECT_TRUE(filter_output(*filter, *plan, pipeline.tables(), made.codecs.shell, bytes_of(read),
                                  static_cast<int>(read.size()), *staging, out));
    EXPECT_TRUE(finish_output(*filter, made.codecs.shell, *staging, out));
    return {device.all(), pipeline.composed()};
}

std::string every_byte(int from) {
    std::string bytes;
    for (int c = from; c < 256; ++c) bytes += static_cast<char>(c);
    return bytes;
}

// Every byte with translation on, off by SGR 11 and back by SGR 10, off and
// on by the map's bytes (and the on byte while on), ESC ( x with and without
// a string, a held ESC cut by another, and a sequence ended at the end.
std::string mixed_input() {
    const std::string high = every_byte(0x80);
    return every_byte(0) + "\x1b[11m" + high + "\x1b[10m" + static_cast<char>(off_byte) + high + "A" +
           static_cast<char>(on_byte) + high + static_cast<char>(on_byte) + "\x1b(0\x1b(x\x1b(B\x1b(Q" +
           "\x1b\x1b(0" + static_cast<char>(off_byte) + "\x1b(" + static_cast<char>(on_byte) + "0A\xC0\x1b[";
}

struct composed_case {
    const char* shell;  // null: UTF-8 with a map of UTF-8 strings
    const char* terminal;
    shown_reader reader;
};

void PrintTo(const composed_case& c, std::ostream* out) {
    *out << (c.shell ? c.shell : "UTF-8 map") << " on " << c.terminal
         << (c.reader == shown_reader::live_terminal ? ", live" : ", text");
}

const composed_case composed_cases[] = {
    {"KOI8-R", "CP1251", shown_reader::live_terminal},
    {"KOI8-R", "CP1251", shown_reader::text},
    {"ISO-8859-1", "ANSI_X3.4-1968", shown_reader::live_terminal},
    {"ISO-8859-1", "ANSI_X3.4-1968", shown_reader::text},
    {"ISO-8859-5", "KOI8-R", shown_reader::text},
    {"KOI8-R", "EUC-JP", shown_reader::live_terminal},
    {nullptr, "KOI8-R", shown_reader::live_terminal},
    {nullptr, "ISO-8859-1", shown_reader::text},
};

class composed_table_test : public ::testing::TestWithParam<composed_case> {};

TEST_P(composed_table_test, shows_what_the_two_stages_show_however_the_reads_are_cut) {
    const composed_case& c = GetParam();
    if ((c.shell && !iconv_knows(c.shell)) || !iconv_knows(c.terminal)) GTEST_SKIP() << "iconv lacks a codeset";
    const std::unique_ptr<shown_tables> made = make_tables(c.shell, c.terminal);
    const std::string input = mixed_input();
    const shown_result two_stages = show(*made, c.reader, shown_composition::never, {input});
    ASSERT_FALSE(two_stages.composed);
    ASSERT_TRUE(show(*made, c.reader, shown_composition::where_possible, {input}).composed);
    testing::for_every_split_in_two(input, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(show(*made, c.reader, shown_composition::where_possible, reads).bytes, two_stages.bytes);
    });
    EXPECT_EQ(show(*made, c.reader, shown_composition::where_possible, testing::one_byte_per_read(input)).bytes,
              two_stages.bytes);
}

INSTANTIATE_TEST_SUITE_P(pairs, composed_table_test, ::testing::ValuesIn(composed_cases));

// A whole text in characters both codesets have, framed by sequences,
// against iconv's conversion of it.
TEST(composed_table, koi8_r_text_on_a_cp1251_terminal_equals_iconv) {
    if (!iconv_knows("KOI8-R") || !iconv_knows("CP1251")) GTEST_SKIP() << "iconv lacks a codeset";
    shown_tables made;
    testing::build_terminal_tables(made.tables, made.codecs, "KOI8-R", "CP1251");
    const std::string utf8 = "\x1b[1;31mСъешь же ещё этих мягких французских булок, да выпей чаю!\x1b[0m\r\n";
    const std::string source = convert_whole("KOI8-R", "UTF8", utf8);
    for (const shown_reader reader : {shown_reader::live_terminal, shown_reader::text}) {
        const shown_result shown = show(made, reader, shown_composition::where_possible, {source});
        EXPECT_TRUE(shown.composed);
        EXPECT_EQ(shown.bytes, convert_whole("CP1251", "KOI8-R", source));
    }
}

// What keeps the two stages: a byte from 0x80 up that the table leaves raw
// or absent (the terminal's encoder reads it as broken UTF-8), a string that
// is not whole UTF-8, a codec that decodes runs, no table for the high half.
struct fallback_case {
    const char* name;
    const char* shell;
    void (*change)(translation_tables&);
};

void PrintTo(const fallback_case& c, std::ostream* out) { *out << c.name; }

const fallback_case fallback_cases[] = {
    {"raw high byte in the map", nullptr,
     [](translation_tables& t) { set_string(t, *t.output_table, 0x90, "\xFF"); }},
    {"absent high byte", "KOI8-R", [](translation_tables& t) { (*t.output_table)[0x90] = table_string{}; }},
    {"cut character", "KOI8-R", [](translation_tables& t) { set_string(t, *t.output_table, 0x90, "a\xD0"); }},
    {"cut character in esc(", "KOI8-R",
     [](translation_tables& t) { set_string(t, *t.escape_table, 'x', "\xE2\x94"); }},
    {"cut character in esc( with a multi-byte shell codeset", "EUC-JP",
     [](translation_tables& t) { set_string(t, *t.escape_table, 'x', "\xE2\x94"); }},
    {"ISO 2022 shell codeset with an esc( table", "ISO-2022-JP", [](translation_tables&) {}},
    {"no map for the high half", nullptr, [](translation_tables& t) {
         for (int c = 0x80; c < 256; ++c) (*t.output_table)[c] = table_string{};
     }},
};

class fallback_test : public ::testing::TestWithParam<fallback_case> {};

TEST_P(fallback_test, keeps_the_terminals_encoder) {
    const fallback_case& c = GetParam();
    if ((c.shell && !iconv_knows(c.shell)) || !iconv_knows("KOI8-R")) GTEST_SKIP() << "iconv lacks a codeset";
    const std::unique_ptr<shown_tables> made = make_tables(c.shell, "KOI8-R");
    c.change(made->tables);
    filter_state filter;
    recording_sink device;
    shown_pipeline pipeline(filter, made->tables, made->codecs, device, shown_reader::live_terminal);
    EXPECT_FALSE(pipeline.composed());
    EXPECT_EQ(&pipeline.tables(), &made->tables);
    EXPECT_NE(pipeline.destination().terminal, nullptr);
}

INSTANTIATE_TEST_SUITE_P(tables, fallback_test, ::testing::ValuesIn(fallback_cases));

// ---- A multi-byte shell codeset --------------------------------------------

// One shown pipeline run many times: the builder's work (the composed cells
// above all) is done once, and each run starts from the filter's state as
// the builder left it.
class repeated_shown {
public:
    repeated_shown(const shown_tables& made, shown_reader reader, shown_composition composition)
        : made_(made), pipeline_(*filter_, made.tables, made.codecs, device_, reader, composition) {
        fresh_ = *filter_;
        plan_output(pipeline_.tables(), *plan_);
    }

    bool composed() const { return pipeline_.composed(); }

    std::string show(const std::vector<std::string>& reads) {
        *filter_ = fresh_;
        staging_->staged = 0;
        device_.writes.clear();
        const filter_destination out = pipeline_.destination();
        for (const std::string& read : reads)
            EXPECT_TRUE(filter_output(*filter_, *plan_, pipeline_.tables(), made_.codecs.shell, bytes_of(read),
                                      static_cast<int>(read.size()), *staging_, out));
        EXPECT_TRUE(finish_output(*filter_, made_.codecs.shell, *staging_, out));
        return device_.all();
    }

private:
    const shown_tables& made_;
    recording_sink device_;
    std::unique_ptr<filter_state> filter_ = std::make_unique<filter_state>();
    filter_state fresh_;
    std::unique_ptr<staging_area> staging_ = std::make_unique<staging_area>();
    std::unique_ptr<output_plan> plan_ = std::make_unique<output_plan>();
    shown_pipeline pipeline_;
};

struct multibyte_case {
    const char* shell;
    const char* terminal;
    shown_reader reader;
    const char* utf8;  // text in the shell's codeset, as UTF-8
};

void PrintTo(const multibyte_case& c, std::ostream* out) {
    *out << c.shell << " on " << c.terminal << (c.reader == shown_reader::live_terminal ? ", live" : ", text");
}

// Every lead byte with trails of each kind (below 0x40, the low and high
// ends of the usual ranges, 0xFF, a following lead); the known text with
// translation on, off by SGR 11 and the map's off byte and back; a
// character cut by a control byte, by ESC and by the map's off byte;
// ESC ( x through the esc( table; a character cut by the end.
std::string multibyte_input(const multibyte_case& c) {
    const std::string text = convert_whole(c.shell, "UTF8", c.utf8);
    std::string pairs;
    for (int lead = 0x80; lead < 256; ++lead)
        for (int trail : {0x31, 0x40, 0x7E, 0x80, 0xA1, 0xFE, 0xFF, 0xB0}) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
        }
    const std::string lead(1, text[0]);
    return text + "\x1b[11m" + text + "\x1b[10m" + pairs + "\r\n" + static_cast<char>(off_byte) + text +
           static_cast<char>(on_byte) + text + lead + "\r" + text + lead + "\x1b[1m" + text + "\x1b(0" +
           text + "\x1b(x" + lead + static_cast<char>(off_byte) + text + static_cast<char>(on_byte) + "\x1b[0m" +
           text + lead;
}

const multibyte_case multibyte_cases[] = {
    {"EUC-JP", "SHIFT_JIS", shown_reader::live_terminal, "日本語のテキスト、カタカナ。ｶﾀｶﾅ 丂 abc"},
    {"EUC-JP", "SHIFT_JIS", shown_reader::text, "日本語のテキスト、カタカナ。ｶﾀｶﾅ 丂 abc"},
    {"GBK", "GB18030", shown_reader::live_terminal, "中文字符，简体。€ abc"},
    {"BIG5", "EUC-TW", shown_reader::live_terminal, "繁體中文許功蓋 abc"},
    {"BIG5", "CP950", shown_reader::text, "繁體中文許功蓋 abc"},
    {"BIG5-HKSCS", "CP950", shown_reader::live_terminal, "香港增補字符集 Ê̄ ê̌ abc"},
    {"EUC-KR", "CP949", shown_reader::live_terminal, "한국어 텍스트 abc"},
    // Most characters missing: transliterations fitted to their columns, or
    // iconv's whole ones.
    {"SHIFT_JIS", "ISO-8859-1", shown_reader::live_terminal, "表示ソフト能力予定 ｱｲｳ ×÷ abc"},
    {"SHIFT_JIS", "ISO-8859-1", shown_reader::text, "表示ソフト能力予定 ｱｲｳ ×÷ abc"},
    // Three- and four-byte characters go through iconv, not the cells.
    {"UTF-8", "KOI8-R", shown_reader::live_terminal, "Привет ünïcødé 日本 😀 abc"},
};

class composed_multibyte_test : public ::testing::TestWithParam<multibyte_case> {};

TEST_P(composed_multibyte_test, shows_what_the_two_stages_show_however_the_reads_are_cut) {
    const multibyte_case& c = GetParam();
    if (!iconv_knows(c.shell) || !iconv_knows(c.terminal)) GTEST_SKIP() << "iconv lacks a codeset";
    const std::unique_ptr<shown_tables> made = make_tables(c.shell, c.terminal);
    ASSERT_EQ(made->codecs.shell.kind, shell_codec_kind::multi_byte);
    const std::string input = multibyte_input(c);
    repeated_shown two_stages(*made, c.reader, shown_composition::never);
    ASSERT_FALSE(two_stages.composed());
    const std::string expected = two_stages.show({input});
    repeated_shown composed(*made, c.reader, shown_composition::where_possible);
    ASSERT_TRUE(composed.composed());
    testing::for_every_split_in_two(input, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(composed.show(reads), expected);
    });
    EXPECT_EQ(composed.show(testing::one_byte_per_read(input)), expected);
}

INSTANTIATE_TEST_SUITE_P(pairs, composed_multibyte_test, ::testing::ValuesIn(multibyte_cases));

// Whole text in characters both codesets have, framed by sequences, longer
// than a read, against iconv's conversion from one codeset to the other.
TEST(composed_multibyte, text_in_characters_both_codesets_have_equals_iconv) {
    struct whole_case {
        const char* shell;
        const char* terminal;
        const char* utf8;
    };
    const whole_case cases[] = {
        {"EUC-JP", "SHIFT_JIS", "日本語のテキスト、カタカナ。ｶﾀｶﾅ 表示ソフト abc "},
        {"GBK", "GB18030", "中文字符，简体。繁體 abc "},
        {"EUC-KR", "CP949", "한국어 텍스트 abc "},
    };
    for (const whole_case& c : cases) {
        if (!iconv_knows(c.shell) || !iconv_knows(c.terminal)) continue;
        SCOPED_TRACE(std::string(c.shell) + " on " + c.terminal);
        std::string utf8;
        while (utf8.size() < 3 * relay_buffer_size) utf8 += std::string("\x1b[1;31m") + c.utf8 + "\x1b[0m\r\n";
        const std::string source = convert_whole(c.shell, "UTF8", utf8);
        std::vector<std::string> reads;
        for (std::size_t at = 0; at < source.size(); at += relay_buffer_size)
            reads.push_back(source.substr(at, relay_buffer_size));
        for (const shown_reader reader : {shown_reader::live_terminal, shown_reader::text}) {
            shown_tables made;
            testing::build_terminal_tables(made.tables, made.codecs, c.shell, c.terminal);
            repeated_shown shown(made, reader, shown_composition::where_possible);
            EXPECT_TRUE(shown.composed());
            EXPECT_EQ(shown.show(reads), convert_whole(c.terminal, c.shell, source));
        }
    }
}

// ---- An ISO 2022 shell codeset ---------------------------------------------

// Map control bytes apart from SO and SI, which are ISO-2022-KR's shifts.
constexpr unsigned char iso2022_off_byte = 0x1C;
constexpr unsigned char iso2022_on_byte = 0x1D;

struct iso2022_case {
    const char* shell;
    const char* terminal;
    shown_reader reader;
    const char* utf8;  // text in the shell's codeset, as UTF-8
};

void PrintTo(const iso2022_case& c, std::ostream* out) {
    *out << c.shell << " on " << c.terminal << (c.reader == shown_reader::live_terminal ? ", live" : ", text");
}

// The known text with translation on, off by SGR 11 and the map's off byte
// and back; OSC titles holding raw high bytes, valid UTF-8 and UTF-8 cut
// by BEL, by ST and by the map's off byte; a high byte inside a CSI, and a
// title's UTF-8 cut, each followed by a designation and a character (the
// terminal's encoder still holds the bytes); a character of the codeset cut by a control byte, by a CSI and by
// the off byte; a raw high byte in text; line drawing of the terminal's;
// and, last, `tail`.
std::string iso2022_input(const iso2022_case& c, const std::string& tail) {
    const std::string text = convert_whole(c.shell, "UTF8", c.utf8);
    // The first double-byte character of the text with its designation (and
    // ISO-2022-KR's SO), and that without its second byte.
    const std::size_t designation = text.find("\x1b$");
    const std::size_t length = text.compare(designation, 3, "\x1b$)") == 0 ? 4 : 3;
    std::string lead = text.substr(designation, length);
    if (length == 4) lead += '\x0E';
    std::size_t first = designation + length;
    while (static_cast<unsigned char>(text[first]) < 0x21) ++first;
    lead += text[first];
    const std::string character = lead + text[first + 1];
    const std::string off(1, static_cast<char>(iso2022_off_byte));
    const std::string on(1, static_cast<char>(iso2022_on_byte));
    return text + "\x1b]0;\xE9 t \xC3\xA9\x07" + text + "\x1b]2;\xE6\x97\xA5\xE6\x97\x07" + text +
           "\x1b]0;\xC3\x1b\\" + "\x1b[11m" + "\x1b]0;\xC3\xA9\x07" + text + "\x1b[10m" + text + off + text +
           "\xC3\xA9" + on + text + "\x1b]0;x\xE6\x97" + off + "\xA5" + on + text + "\x1b[1\xC3" + character +
           "\x0F\x1b(B\r\n" + "\x1b]0;\xE6\x97" + character + "\x1b(B\r\n" + text + lead + "\r" + text + lead +
           "\x1b[1m" + text + lead + off + on + "\x1b(B" + "a\xE9z\xC3\xA9\r\n\x1b(0lqk\x1b(B" + text + tail;
}

const iso2022_case iso2022_cases[] = {
    {"ISO-2022-JP", "EUC-JP", shown_reader::live_terminal, "日本語のテキスト、カタカナ。表示 ¥‾ abc\r\n漢字"},
    {"ISO-2022-JP", "EUC-JP", shown_reader::text, "日本語のテキスト、カタカナ。表示 ¥‾ abc\r\n漢字"},
    {"ISO-2022-JP", "SHIFT_JIS", shown_reader::live_terminal, "日本語のテキスト、表示ソフト abc\r\n"},
    {"ISO-2022-JP", "SHIFT_JIS", shown_reader::text, "日本語のテキスト、表示ソフト abc\r\n"},
    {"ISO-2022-KR", "EUC-KR", shown_reader::live_terminal, "한국어 텍스트 abc\r\n한글"},
    {"ISO-2022-KR", "EUC-KR", shown_reader::text, "한국어 텍스트 abc\r\n한글"},
    // Most characters missing: transliterations fitted to their columns, or
    // iconv's whole ones.
    {"ISO-2022-JP", "ISO-8859-1", shown_reader::live_terminal, "表示ソフト能力予定 ×÷ abc\r\n"},
    {"ISO-2022-JP", "ISO-8859-1", shown_reader::text, "表示ソフト能力予定 ×÷ abc\r\n"},
};

// How the output may end: in text, in the first byte of a character, in a
// title whose UTF-8 is cut, in a pending ESC.
const char* const iso2022_tails[] = {"", "\x1b$B\x30", "\x1b]0;\xE6\x97", "\x1b$"};

class composed_iso2022_test : public ::testing::TestWithParam<iso2022_case> {};

TEST_P(composed_iso2022_test, shows_what_the_two_stages_show_however_the_reads_are_cut) {
    const iso2022_case& c = GetParam();
    if (!iconv_knows(c.shell) || !iconv_knows(c.terminal)) GTEST_SKIP() << "iconv lacks a codeset";
    shown_tables made;
    testing::build_terminal_tables(made.tables, made.codecs, c.shell, c.terminal);
    ASSERT_EQ(made.codecs.shell.kind, shell_codec_kind::iso2022);
    made.tables.map_off_char = iso2022_off_byte;
    made.tables.map_on_char = iso2022_on_byte;
    repeated_shown two_stages(made, c.reader, shown_composition::never);
    ASSERT_FALSE(two_stages.composed());
    repeated_shown composed(made, c.reader, shown_composition::where_possible);
    ASSERT_TRUE(composed.composed());
    for (const char* tail : iso2022_tails) {
        SCOPED_TRACE(::testing::PrintToString(std::string(tail)));
        const std::string input = iso2022_input(c, tail);
        const std::string expected = two_stages.show({input});
        testing::for_every_split_in_two(input, [&](const std::vector<std::string>& reads) {
            EXPECT_EQ(composed.show(reads), expected);
        });
        EXPECT_EQ(composed.show(testing::one_byte_per_read(input)), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(pairs, composed_iso2022_test, ::testing::ValuesIn(iso2022_cases));

// The title of the report that left ISO 2022 in two stages, written by hand:
// the raw é shows as the terminal's ?, the UTF-8 é as its é.
TEST(composed_iso2022, a_title_of_raw_and_utf8_bytes_shows_as_the_terminals_encoder_reads_it) {
    if (!iconv_knows("ISO-2022-JP") || !iconv_knows("ISO-8859-1")) GTEST_SKIP() << "iconv lacks a codeset";
    shown_tables made;
    testing::build_terminal_tables(made.tables, made.codecs, "ISO-2022-JP", "ISO-8859-1");
    repeated_shown composed(made, shown_reader::live_terminal, shown_composition::where_possible);
    ASSERT_TRUE(composed.composed());
    EXPECT_EQ(composed.show({"\x1b]0;\xE9 t \xC3", "\xA9\x07"}), "\x1b]0;? t \xE9\x07");
}

// Whole text in characters both codesets have, longer than a read, against
// iconv's conversion from one codeset to the other (text: no ESC ( B).
TEST(composed_iso2022, text_in_characters_both_codesets_have_equals_iconv) {
    struct whole_case {
        const char* shell;
        const char* terminal;
        const char* utf8;
    };
    const whole_case cases[] = {
        {"ISO-2022-JP", "EUC-JP", "日本語のテキスト、カタカナ。表示ソフト abc ¥‾\r\n"},
        {"ISO-2022-KR", "EUC-KR", "한국어 텍스트 abc\r\n"},
    };
    for (const whole_case& c : cases) {
        if (!iconv_knows(c.shell) || !iconv_knows(c.terminal)) continue;
        SCOPED_TRACE(std::string(c.shell) + " on " + c.terminal);
        std::string utf8;
        while (utf8.size() < 3 * relay_buffer_size) utf8 += c.utf8;
        const std::string source = convert_whole(c.shell, "UTF8", utf8);
        std::vector<std::string> reads;
        for (std::size_t at = 0; at < source.size(); at += relay_buffer_size)
            reads.push_back(source.substr(at, relay_buffer_size));
        shown_tables made;
        testing::build_terminal_tables(made.tables, made.codecs, c.shell, c.terminal);
        repeated_shown shown(made, shown_reader::text, shown_composition::where_possible);
        EXPECT_TRUE(shown.composed());
        // The KR header (ESC $ ) C) shows nothing; iconv drops it too.
        EXPECT_TRUE(shown.show(reads) == convert_whole(c.terminal, c.shell, source));
    }
}

}  // namespace
}  // namespace ttyxlat
