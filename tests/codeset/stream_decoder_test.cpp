// The shell's output in a multi-byte codeset, through the output filter:
// known text cut at every byte position, invalid and truncated sequences,
// characters cut by control bytes and by font selection. Expected bytes
// come from iconv's conversion of whole strings or are written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_filter.h"
#include "support/every_split.h"
#include "codeset/codeset_filter.h"
#include "support/iconv_reference.h"
#include "codeset/shell_codec_builder.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::recording_sink;
using testing::convert_whole;
using testing::iconv_knows;

const std::string fffd = "\xEF\xBF\xBD";
const std::string esc = "\x1b";


std::string encode(const char* codeset, const std::string& utf8) { return convert_whole(codeset, "UTF8", utf8); }
std::string decode(const char* codeset, const std::string& text) { return convert_whole("UTF8", codeset, text); }

using testing::codeset_filter;
using testing::converter_kind;

// The stream in the given reads, then the end of the relay.
std::string filtered(const char* codeset, const std::vector<std::string>& reads,
                     void (*prepare)(translation_tables&) = nullptr) {
    return testing::filtered(codeset, converter_kind::multi_byte, reads, prepare);
}

// Known text per codeset: ideographs, kana or hangul, ASCII, a colour
// sequence and a line end; for Shift_JIS, Big5 and CP932 characters whose
// trail byte is 0x5C or 0x7C, which must not be read as '\' or '|'.
struct known_text {
    const char* codeset;
    const char* utf8;
};

void PrintTo(const known_text& c, std::ostream* out) { *out << c.codeset; }

const known_text known_texts[] = {
    {"EUC-JP", "日本語のテキスト、カタカナ。ｶﾀｶﾅ 丂 abc"},  // 丂: three bytes (8F ..)
    {"SHIFT_JIS", "表示ソフト能力予定 ｱｲｳ abc"},
    {"CP932", "①②ｱ表示ソ髙 abc"},
    {"GBK", "中文字符，简体。abc"},
    {"GB18030", "中文€😀 é abc"},  // 😀 and é: four bytes
    {"BIG5", "繁體中文許功蓋 abc"},
    {"EUC-KR", "한국어 텍스트 abc"},
    {"UTF-8", "ünïcødé 日本 😀 abc"},
    // Trail bytes in the ASCII range (똠: 8C 63, 한 in JOHAB: D0 65).
    {"CP949", "한글 똠방각하 abc"},
    {"JOHAB", "한국어 똠 abc"},
    {"EUC-TW", "中文繁體 乂乜 abc"},  // 乂乜: four bytes each, after SS2
    // Characters that are two code points: iconv holds the first back.
    {"BIG5-HKSCS", "香港增補字符集 Ê̄ ê̌ abc"},
    {"EUC-JISX0213", "か゚ 日本語 abc"},
    {"SHIFT_JISX0213", "か゚ 日本語 abc"},
    {"EUC-CN", "中文简体 abc"},
    {"CP936", "中文€ abc"},
    {"CP950", "繁體中文 abc"},
    {"EUC-JP-MS", "①髙 日本 abc"},
};

class codeset_output_test : public ::testing::TestWithParam<known_text> {
protected:
    void SetUp() override {
        if (!iconv_knows(GetParam().codeset))
            GTEST_SKIP() << "iconv on this machine does not know " << GetParam().codeset;
        const std::string utf8 = GetParam().utf8;
        const std::string text = encode(GetParam().codeset, utf8);
        source = "A" + text + esc + "[1m" + text + esc + "[0m\r\n";
        // iconv reads the whole stream back to the same text.
        expected = "A" + utf8 + esc + "[1m" + utf8 + esc + "[0m\r\n";
        ASSERT_EQ(decode(GetParam().codeset, source), expected);
    }
    std::string source;
    std::string expected;
};

TEST_P(codeset_output_test, known_text_in_one_read) {
    codeset_filter filter(GetParam().codeset, converter_kind::multi_byte);
    filter.read(source);
    filter.finish();
    EXPECT_EQ(filter.sink.all(), expected);
    EXPECT_EQ(filter.sink.writes.size(), 1u);  // one write per read
}

TEST_P(codeset_output_test, known_text_cut_into_two_reads_at_every_byte) {
    testing::for_every_split_in_two(source, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(filtered(GetParam().codeset, reads), expected);
    });
}

TEST_P(codeset_output_test, known_text_one_byte_per_read) {
    EXPECT_EQ(filtered(GetParam().codeset, testing::one_byte_per_read(source)), expected);
}

TEST_P(codeset_output_test, across_the_staging_limit) {
    testing::expect_long_read_in_bounded_writes(GetParam().codeset, converter_kind::multi_byte, source, expected);
}

INSTANTIATE_TEST_SUITE_P(codesets, codeset_output_test, ::testing::ValuesIn(known_texts),
                         [](const auto& info) { return testing::codeset_test_name(info.param.codeset); });

// Hand-written cases: what arrives, in reads, and what the user sees.
struct stream_case {
    const char* what;
    const char* codeset;
    std::vector<std::string> reads;
    std::string expected;
    void (*prepare)(translation_tables&) = nullptr;
};

void set_control_bytes(translation_tables& tables) {
    tables.map_off_char = 0x0E;
    tables.map_on_char = 0x0F;
}

void set_printable_off_byte(translation_tables& tables) {
    tables.map_off_char = '~';
    tables.map_on_char = '^';
}

void set_escape_table(translation_tables& tables) {
    tables.escape_table = tables.new_string_table();
    (*tables.escape_table)['B'] = tables.new_string(bytes_of(""), 0);
}

// あ = A4 A2, い = A4 A4 in EUC-JP.
const std::string a = "\xA4\xA2";
const std::string i_ = "\xA4\xA4";

const stream_case stream_cases[] = {
    {"a lead with a trail that makes no pair: U+FFFD, the trail stands", "EUC-JP",
     {"\xA4" "A" + a}, fffd + "A" + "あ"},
    {"a byte that is no character", "EUC-JP", {"x\xFFy"}, "x" + fffd + "y"},
    {"a character left incomplete when the relay ends", "EUC-JP", {a + "\xA4"}, "あ" + fffd},
    {"a line feed cuts a character", "EUC-JP", {"\xA4", "\n" + a}, fffd + "\nあ"},
    {"a NUL passes unchanged", "EUC-JP", {std::string("\0", 1) + a}, std::string("\0", 1) + "あ"},
    {"ESC cuts a character, and SGR 11 then stops conversion until SGR 10", "EUC-JP",
     {"\xA4" + esc + "[11m" + a + esc + "[10m" + a},
     fffd + esc + "[11m" + a + esc + "[10mあ"},
    {"font selection split across reads", "EUC-JP",
     {esc + "[1", "1m" + a + esc + "[", "10m" + a}, esc + "[11m" + a + esc + "[10mあ"},
    {"the off byte cuts a character and the on byte resumes", "EUC-JP",
     {"\xA4\x0E" + a + "\x0F" + a}, fffd + a + "あ", set_control_bytes},
    {"a printable off byte inside a character cuts it too", "EUC-JP",
     {"\xA4~" + a + "^" + i_}, fffd + a + "い", set_printable_off_byte},
    {"ESC ( x from the escape table between characters", "EUC-JP",
     {a + esc + "(B" + i_, esc + "(Z" + a}, "あい" + esc + "(Zあ", set_escape_table},
    {"an OSC title under Shift_JIS keeps its ESC \\ terminator", "SHIFT_JIS",
     {esc + "]0;\x95\x5C\x8E\xA6" + esc + "\\ a\\b~"}, esc + "]0;表示" + esc + "\\ a\\b~"},
    {"Shift_JIS: a trail byte 0x5C split from its lead", "SHIFT_JIS",
     {"\x95", "\x5C\\"}, "表\\"},
    {"GB18030: a four-byte character in four reads", "GB18030",
     {"\x81", "\x30", "\x81", "\x30"}, "\xC2\x80"},
    {"GB18030: a four-byte character cut by a line feed: U+FFFD for its first byte, the "
     "others fed again", "GB18030", {"\x81\x30\x81\n"}, fffd + "0" + fffd + "\n"},
    {"GB18030: an invalid third byte; conversion resumes at the second", "GB18030",
     {"\x81\x30" "AB"}, fffd + "0AB"},
    {"GB18030: the same when the relay ends before a fourth byte", "GB18030",
     {"\x81\x30" "A"}, fffd + "0A"},
    {"UTF-8: a lead byte with no continuation", "UTF-8", {"\xC3(x"}, fffd + "(x"},
    {"UTF-8: a three-byte character broken after two", "UTF-8", {"\xE6\x97", "x"}, fffd + fffd + "x"},
    {"UTF-8: a stray continuation byte", "UTF-8", {"a\x80" "b"}, "a" + fffd + "b"},
    {"EUC-KR: hangul split, then invalid trail", "EUC-KR", {"\xC7", "\xD1\xB1" "1"}, "한" + fffd + "1"},
};

TEST(stream_decoder, hand_written_streams) {
    for (const stream_case& c : stream_cases) {
        if (!iconv_knows(c.codeset)) continue;
        EXPECT_EQ(filtered(c.codeset, c.reads, c.prepare), c.expected) << c.what;
    }
}

TEST(stream_decoder, the_same_bytes_in_one_read_give_the_same_output) {
    for (const stream_case& c : stream_cases) {
        if (!iconv_knows(c.codeset)) continue;
        std::string whole;
        for (const std::string& block : c.reads) whole += block;
        EXPECT_EQ(filtered(c.codeset, {whole}, c.prepare), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ttyxlat
