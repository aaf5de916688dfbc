// The shown pipeline with -u and -t together: where the shell's per-byte
// table composes with the terminal's codeset, the composed table must show
// byte for byte what the two stages (the table into UTF-8, then the
// terminal's encoder) show, on every byte, with translation switched off
// and on, the map's control bytes and ESC ( x, however the reads are cut;
// and on whole text what iconv converts. Tables that do not compose keep
// the two stages.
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
    {"multi-byte shell codeset", "EUC-JP", [](translation_tables&) {}},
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

}  // namespace
}  // namespace ttyxlat
