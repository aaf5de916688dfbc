// The shell's output in a 7-bit ISO 2022 codeset, through the output filter:
// text cut at every byte position against iconv on the whole text and
// against Python's codecs, the terminal's own sequences and character sets
// inside the text, the return to ASCII at each line, invalid bytes and a
// character held at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "codeset/iso2022_codeset.h"
#include "output/output_filter.h"
#include "support/every_split.h"
#include "support/iconv_reference.h"
#include "codeset/codeset_filter.h"
#include "codeset/iso2022_reference.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::convert_whole;
using testing::designates_ascii_at;
using testing::iconv_reading_with_ascii_designations;
using testing::iconv_knows;
using testing::recording_sink;

const std::string fffd = "\xEF\xBF\xBD";
const std::string esc = "\x1b";
const std::string ascii_in = testing::ascii_designation;

using testing::codeset_filter;
using testing::converter_kind;

std::string filtered(const char* codeset, const std::vector<std::string>& reads,
                     void (*prepare)(translation_tables&) = nullptr) {
    return testing::filtered(codeset, converter_kind::stateful, reads, prepare);
}

// The same stream in one read, in two reads cut at every byte, and one byte
// per read: each must give `expected`.
void expect_every_cut(const char* codeset, const std::string& source, const std::string& expected,
                      void (*prepare)(translation_tables&) = nullptr) {
    testing::for_every_split_in_two(source, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(filtered(codeset, reads, prepare), expected);
    });
    EXPECT_EQ(filtered(codeset, testing::one_byte_per_read(source), prepare), expected) << "one byte per read";
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The decoded text without the ESC ( B each designation of ASCII or
// JIS-Roman sends to the terminal, for a reference that has no place for
// them; that there is one for each such designation in `source` is checked.
std::string without_ascii_designations(const std::string& output, const std::string& source) {
    std::size_t designated = 0;
    for (std::size_t at = 0; at < source.size(); ++at) designated += designates_ascii_at(source, at);
    EXPECT_EQ(count_of(output, ascii_in), designated) << "ESC ( B sent to the terminal";
    return testing::without_ascii_designations(output);
}

// Python's codec writes `utf8` (the second reference); empty when python3
// or the codec is missing.
std::string python_encoded(const char* codec, const std::string& utf8) {
    std::string hex;
    char pair[3];
    for (unsigned char c : utf8) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    const std::string command = std::string("timeout 20 python3 -c 'import sys; sys.stdout.write(bytes.fromhex(sys.argv[2])"
                                            ".decode(\"utf-8\").encode(sys.argv[1]).hex())' ") +
                                codec + " " + hex + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char chunk[256];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    if (pclose(pipe) != 0) return "";
    std::string bytes;
    for (std::size_t at = 0; at + 1 < out.size(); at += 2)
        bytes += static_cast<char>(std::stoi(out.substr(at, 2), nullptr, 16));
    return bytes;
}

struct known_text {
    const char* codeset;
    const char* python_codec;  // nullptr: Python has none
    const char* utf8;
};

void PrintTo(const known_text& c, std::ostream* out) { *out << c.codeset; }

// Several lines each: the encoders end each line in ASCII and repeat what
// the next line needs, which the decoder's return to ASCII at a line feed
// must read exactly as they meant.
const known_text known_texts[] = {
    {"ISO-2022-JP", "iso2022_jp", "日本語のテキスト、\nカタカナ。漢字 abc\n¥100"},  // ESC ( J for the yen
    {"ISO-2022-JP-2", "iso2022_jp_2", "日本 丂 ü é\n한국 中文 们 abc"},  // JIS X 0212, KS C 5601, GB 2312
    {"ISO-2022-JP-3", nullptr, "ｱｲｳｴｵ 日本\nか゚ abc"},                 // ESC ( I, JIS X 0213
    {"ISO-2022-KR", "iso2022_kr", "한국어\n텍스트 abc\n한"},
    {"ISO-2022-CN", nullptr, "中文字符，\n简体。abc\n中"},
    {"ISO-2022-CN-EXT", nullptr, "中文 丂\n丂 abc"},
};

class iso2022_output_test : public ::testing::TestWithParam<known_text> {
protected:
    void SetUp() override {
        if (!iconv_knows(GetParam().codeset))
            GTEST_SKIP() << "iconv on this machine does not know " << GetParam().codeset;
    }
};

// iconv writes the text; a colour sequence and a line end between two
// copies; iconv reads the whole stream back.
TEST_P(iso2022_output_test, text_against_iconv_on_the_whole) {
    const char* codeset = GetParam().codeset;
    const std::string text = convert_whole(codeset, "UTF8", GetParam().utf8);
    const std::string source = "A" + text + esc + "[1m" + text + esc + "[0m\r\n";
    const std::string expected = iconv_reading_with_ascii_designations(codeset, source);
    ASSERT_NE(convert_whole("UTF8", codeset, source).find(GetParam().utf8), std::string::npos);
    expect_every_cut(codeset, source, expected);
}

TEST_P(iso2022_output_test, text_against_python) {
    if (!GetParam().python_codec) GTEST_SKIP() << "Python has no codec for " << GetParam().codeset;
    const std::string text = python_encoded(GetParam().python_codec, GetParam().utf8);
    if (text.empty()) GTEST_SKIP() << "python3 is not installed or cannot encode " << GetParam().python_codec;
    const std::string source = text + "\r\n" + text;
    const std::string expected = std::string(GetParam().utf8) + "\r\n" + GetParam().utf8;
    testing::for_every_split_in_two(source, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(without_ascii_designations(filtered(GetParam().codeset, reads), source), expected);
    });
}

TEST_P(iso2022_output_test, one_write_per_read_and_none_past_the_staging_limit) {
    const char* codeset = GetParam().codeset;
    const std::string text = convert_whole(codeset, "UTF8", GetParam().utf8) + "\r\n";
    const std::string expected = iconv_reading_with_ascii_designations(codeset, text);
    codeset_filter small(codeset, converter_kind::stateful);
    small.read(text);
    EXPECT_EQ(small.sink.writes.size(), 1u);
    testing::expect_long_read_in_bounded_writes(codeset, converter_kind::stateful, text, expected);
}

INSTANTIATE_TEST_SUITE_P(codesets, iso2022_output_test, ::testing::ValuesIn(known_texts),
                         [](const auto& info) { return testing::codeset_test_name(info.param.codeset); });

// Hand-written cases: what arrives and what the user sees, cut at every byte.
struct stream_case {
    const char* what;
    const char* codeset;
    std::string source;
    std::string expected;
};

// 日 = ESC $ B 46 7C, 本 = 4B 5C in JIS X 0208; 한 = 47 51 in KS C 5601;
// 中 = 56 50 in GB 2312.
const std::string kanji_in = esc + "$B";
const std::string line_drawing = esc + "(0";
const std::string korean_header = esc + "$)C";

const stream_case stream_cases[] = {
    {"line drawing between text, as on a UTF-8 terminal", "ISO-2022-JP",
     "ab" + line_drawing + "lqqk" + ascii_in + "cd", "ab" + line_drawing + "lqqk" + ascii_in + "cd"},
    {"line drawing after kanji, then kanji again: ESC ( B reaches the terminal first", "ISO-2022-JP",
     kanji_in + "F|" + ascii_in + line_drawing + "qq" + kanji_in + "K\\" + ascii_in + "x",
     "日" + ascii_in + line_drawing + "qq" + ascii_in + "本" + ascii_in + "x"},
    {"an SGR colour inside a JIS run leaves the run as it is", "ISO-2022-JP",
     kanji_in + "F|" + esc + "[31m" + "K\\" + esc + "[0m" + "F|" + ascii_in + "z",
     "日" + esc + "[31m本" + esc + "[0m日" + ascii_in + "z"},
    {"OSC title, keypad mode and a cursor key inside a JIS run", "ISO-2022-JP",
     kanji_in + "F|" + esc + "]0;ttl\x07" + esc + "=" + esc + "[?1h" + "K\\" + ascii_in,
     "日" + esc + "]0;ttl\x07" + esc + "=" + esc + "[?1h本" + ascii_in},
    {"an OSC title ended by ESC \\", "ISO-2022-JP", esc + "]2;x y" + esc + "\\" + kanji_in + "F|",
     esc + "]2;x y" + esc + "\\日"},
    {"control bytes pass inside a JIS run", "ISO-2022-JP", kanji_in + "F|\rK\\\x07" + ascii_in,
     "日\r本\x07" + ascii_in},
    {"a pair JIS X 0208 lacks is U+FFFD, and decoding resumes", "ISO-2022-JP",
     kanji_in + "F|" + "\x29\x21" + "K\\" + ascii_in, "日" + fffd + "本" + ascii_in},
    {"an 8-bit byte in a two-byte state cuts the character", "ISO-2022-JP",
     kanji_in + "F\xA4" "F|" + ascii_in, fffd + fffd + "日" + ascii_in},
    {"a line feed inside a character cuts it, passes, and the line begins in ASCII", "ISO-2022-JP",
     kanji_in + "F\nF|" + ascii_in, fffd + "\nF|" + ascii_in},
    {"half a character when the relay ends", "ISO-2022-JP", kanji_in + "F|K", "日" + fffd},
    {"a designation cut by the end passes as it came", "ISO-2022-JP", "a" + esc + "$", "a" + esc + "$"},
    {"ESC N without a G2 set is the terminal's", "ISO-2022-JP-2", esc + "Nx", esc + "Nx"},
    {"ISO 8859-1 through G2 and a single shift", "ISO-2022-JP-2", esc + ".A" + esc + "Ni" + "a" + esc + "Nh",
     "\xC3\xA9" "a\xC3\xA8"},
    {"Korean: SO without a character, SI, the header", "ISO-2022-KR",
     korean_header + "a\x0e" "GQ\x0f" "b\x0e\x0f" "c", "a한bc"},
    {"Korean: a line end ends the shift", "ISO-2022-KR", korean_header + "\x0e" "GQ\nGQ\x0f", "한\nGQ"},
    {"Korean: ESC ( B is not the codeset's and reaches the terminal", "ISO-2022-KR",
     korean_header + line_drawing + "q" + ascii_in + "\x0eGQ\x0f", line_drawing + "q" + ascii_in + "한"},
    {"Korean: an SGR colour while shifted out", "ISO-2022-KR", korean_header + "\x0eGQ" + esc + "[1mGQ\x0f",
     "한" + esc + "[1m한"},
    {"Chinese: a new G1 while shifted out (iconv's own encoder writes it; its decoder refuses it)",
     "ISO-2022-CN", esc + "$)A\x0eVP" + esc + "$)G|U\x0f", "中體"},
    {"Chinese: SO before any designation is refused", "ISO-2022-CN-EXT", "\x0eVP\x0f", fffd + "VP"},
    {"Chinese: CNS 11643 plane 2 through SS2", "ISO-2022-CN", esc + "$*H" + esc + "N!!", "\xE4\xB9\x82"},

    // The terminal's G0 changed where the decoder cannot see: ESC 7 saved
    // line drawing, ESC 8 restored it. Every designation of ASCII still
    // reaches the terminal.
    {"ESC ( B after a cursor restore brings back a line-drawing G0", "ISO-2022-JP",
     line_drawing + esc + "7" + ascii_in + esc + "8" + ascii_in + "qqq text\n",
     line_drawing + esc + "7" + ascii_in + esc + "8" + ascii_in + "qqq text\n"},
    {"ESC ( J reaches the terminal as ESC ( B, its text as JIS-Roman", "ISO-2022-JP",
     line_drawing + esc + "8" + esc + "(J\\1", line_drawing + esc + "8" + ascii_in + "\xC2\xA5" "1"},

    // Line drawing through G1, as TERM=screen, tmux and linux draw it: the
    // terminal's set in G1 makes SO and SI its own until the codeset
    // designates G1 again.
    {"Korean: ESC ) 0 and SO ... SI draw lines", "ISO-2022-KR",
     ascii_in + esc + ")0\x0elqqk\x0f", ascii_in + esc + ")0\x0elqqk\x0f"},
    {"Korean: the header takes G1 back from line drawing", "ISO-2022-KR",
     esc + ")0\x0eq\x0f" + korean_header + "\x0eGQ\x0f" + esc + ")0\x0eq\x0f",
     esc + ")0\x0eq\x0f" "한" + esc + ")0\x0eq\x0f"},
    {"Korean: SI still reaches the terminal after the codeset took G1 back", "ISO-2022-KR",
     esc + ")0\x0eq" + korean_header + "GQ\x0f" "a", esc + ")0\x0eq한\x0f" "a"},
    {"Korean: the terminal's G1 outlasts a line feed", "ISO-2022-KR",
     esc + ")0\nx\x0eq\x0f", esc + ")0\nx\x0eq\x0f"},
    {"Chinese: ESC ) 0 and SO ... SI draw lines", "ISO-2022-CN",
     ascii_in + esc + ")0\x0elqqk\x0f\n\x0ex\x0f", ascii_in + esc + ")0\x0elqqk\x0f\n\x0ex\x0f"},
    {"Chinese: the terminal's G1 through SO, then Chinese in it", "ISO-2022-CN",
     esc + ")0\x0eq\x0f" + esc + "$)A\x0eVP\x0f", esc + ")0\x0eq\x0f" "中"},
    {"ESC N with the terminal's set in G2 is the terminal's", "ISO-2022-JP-2",
     esc + "*0" + esc + "Nq", esc + "*0" + esc + "Nq"},

    // Each line begins in ASCII: output cut inside a two-byte run is
    // readable again from the next line feed, and after RIS or DECSTR.
    {"a kanji run cut before its end, a line feed, a prompt", "ISO-2022-JP",
     "ascii\n" + kanji_in + "F|K\\" "\r\n$ ls\r\n", "ascii\n日本\r\n$ ls\r\n"},
    {"RIS after a cut kanji run", "ISO-2022-JP", kanji_in + "F|" + esc + "c$ ", "日" + esc + "c$ "},
    {"DECSTR after a cut kanji run", "ISO-2022-JP", kanji_in + "F|" + esc + "[!p$ ", "日" + esc + "[!p$ "},
    {"other CSI p sequences leave the state alone", "ISO-2022-JP",
     kanji_in + esc + "[p" + esc + "[1!pF|", esc + "[p" + esc + "[1!p日"},
    {"Korean: SO cut by a line feed; the header stays", "ISO-2022-KR",
     korean_header + "\x0eGQ\r\n$ \x0eGQ\x0f", "한\r\n$ 한"},
    {"Korean: RIS while shifted out", "ISO-2022-KR", korean_header + "\x0eGQ" + esc + "cab",
     "한" + esc + "cab"},
    {"Chinese: a designation holds for one line", "ISO-2022-CN-EXT",
     esc + "$)A\x0eVP\x0f\n\x0eVP\x0f", "中\n" + fffd + "VP"},

    // Sequences as a terminal reads them: a control byte inside acts at
    // once and the sequence goes on; CAN cancels it; a sequence of any
    // length still fills the slot it names.
    {"a carriage return inside a designation acts first", "ISO-2022-JP",
     esc + "$\rBF|" + ascii_in, "\r日" + ascii_in},
    {"a carriage return inside a CSI inside a JIS run", "ISO-2022-JP",
     kanji_in + "F|" + esc + "[3\r1mK\\" + ascii_in, "日" + esc + "[3\r1m本" + ascii_in},
    {"CAN cancels a designation, which passes", "ISO-2022-JP", esc + "$\x18" "B" + "a", esc + "$\x18" "Ba"},
    {"a long designation of the terminal's fills G0: ASCII reaches it again", "ISO-2022-JP",
     esc + "(((((((((0q" + kanji_in + "F|" + ascii_in,
     esc + "(((((((((0q" + ascii_in + "日" + ascii_in},
    {"DECSTR after a control byte inside it", "ISO-2022-KR", korean_header + "\x0eGQ" + esc + "[!\rp" + "GQ",
     "한" + esc + "[!\rpGQ"},

    // The long form of a designation is the same designation.
    {"ESC $ ( B is JIS X 0208", "ISO-2022-JP", esc + "$(BF|K\\" + ascii_in, "日本" + ascii_in},
    {"ESC $ ( @ is JIS C 6226-1978", "ISO-2022-JP", esc + "$(@F|" + ascii_in, "日" + ascii_in},
    {"ESC $ ( A is GB 2312", "ISO-2022-JP-2", esc + "$(AVP" + ascii_in, "中" + ascii_in},
    {"ESC $ ( A is not ISO-2022-JP's: it reaches the terminal", "ISO-2022-JP", esc + "$(AVP",
     esc + "$(AVP"},
};

TEST(iso2022_output, hand_written_streams_cut_at_every_byte) {
    for (const stream_case& c : stream_cases) {
        if (!iconv_knows(c.codeset)) continue;
        SCOPED_TRACE(c.what);
        expect_every_cut(c.codeset, c.source, c.expected);
    }
}

void set_control_bytes(translation_tables& tables) {
    tables.map_off_char = 0x01;
    tables.map_on_char = 0x02;
}

TEST(iso2022_output, font_selection_and_the_map_bytes_act_on_the_raw_bytes) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP();
    // SGR 11 inside a JIS run: the bytes pass raw until SGR 10; the state
    // is kept meanwhile.
    EXPECT_EQ(filtered("ISO-2022-JP", {kanji_in + "F|" + esc + "[11mF|" + esc + "[10mF|" + ascii_in}),
              "日" + esc + "[11mF|" + esc + "[10m日" + ascii_in);
    // The off byte cuts a held character; the on byte resumes decoding.
    EXPECT_EQ(filtered("ISO-2022-JP", {kanji_in + "F\x01" "K\\\x02" "F|" + ascii_in}, set_control_bytes),
              fffd + "K\\日" + ascii_in);
}

void set_printable_off_byte(translation_tables& tables) {
    tables.map_off_char = '(';
    tables.map_on_char = 0x02;
}

TEST(iso2022_output, a_printable_off_byte_acts_inside_a_character_or_a_designation_wherever_the_reads_end) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP();
    // The off byte cuts the lead byte of a kanji, and comes second in
    // ESC ( B: that ESC waits, held, until the mapping is back on and the
    // byte after it shows the sequence is the terminal's (ESC B).
    expect_every_cut("ISO-2022-JP", kanji_in + "F|F(\x02K\\" + esc + "(\x02" "B", "日" + fffd + "本" + esc + "B",
                     set_printable_off_byte);
}

void set_escape_as_off_byte(translation_tables& tables) {
    tables.map_off_char = 0x1B;
    tables.map_on_char = '0';
}

TEST(iso2022_output, an_off_byte_that_is_esc_acts_before_any_sequence) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP();
    // Every ESC switches translation off, so no designation is ever read:
    // what follows passes raw until the on byte.
    expect_every_cut("ISO-2022-JP", "a" + kanji_in + "F|0b", "a$BF|b", set_escape_as_off_byte);
}

}  // namespace
}  // namespace ttyxlat
