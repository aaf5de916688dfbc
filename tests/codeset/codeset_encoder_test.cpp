// Typed UTF-8 converted to a multi-byte codeset through the input pipeline
// (its UTF-8 assembly hands whole characters to the codeset's encoder): known
// text cut at every byte position (expected bytes from iconv's conversion of
// whole strings), characters the codeset lacks, invalid UTF-8.
#include "codeset/codeset_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/input_walk.h"
#include "support/every_split.h"
#include "support/codeset_in_place.h"
#include "support/recording_sink.h"
#include "support/iconv_reference.h"
#include "codeset/shell_codec_builder.h"
#include "codeset/multibyte_codeset.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::recording_sink;
using testing::convert_whole;
using testing::iconv_knows;

// Target codeset first, source second, the order iconv_open also uses. The whole string is
// converted in one go, so the expected bytes owe nothing to where a read was cut or to the encoder
// under test.
std::string encode(const char* codeset, const std::string& utf8) { return convert_whole(codeset, "UTF8", utf8); }

// What the two sinks collected over all reads: converted bytes on the shell's side, and on the
// user's side the BELs for characters the codeset cannot write.
struct typed {
    std::string shell;
    std::string user;
};

// The tables and pipeline as start-up and the relay make them.
struct typing {
    translation_tables tables;
    shell_codec codec;
    // Declared after the codec it is made from, so it is destroyed first. The pipeline holds only
    // a raw pointer to it, so it must not be replaced without setting pipeline.encoder again.
    std::unique_ptr<codeset_encoder> encoder;
    input_pipeline pipeline;
    staging_area staging;

    // The order matters: the codeset is built into tables that init_tables has already filled, and
    // the encoder is taken from the finished codec. A codeset that builds but leaves
    // codec.multi_byte null is refused too, because there would be no converter to test; the
    // exception then fails the test that asked for it.
    explicit typing(const char* codeset) {
        init_tables(tables);
        if (testing::build_codeset_in_place(tables, codec, codeset, stderr) != 0 || !codec.multi_byte)
            throw std::runtime_error("no multi-byte tables");
        leave_input_to_converter(tables);
        encoder = std::make_unique<codeset_encoder>(codec.multi_byte->utf8_to_codeset());
        pipeline.encoder = encoder.get();
    }

    // One call stands for one read. The pipeline lives on between calls, so a character cut at the
    // end of one block can be completed by the next. The staging area must be empty on return:
    // converted bytes may not wait there for a later read.
    bool type(const std::string& block, output_sink& shell, output_sink& user) {
        const bool written = translate_input(pipeline, tables, bytes_of(block), static_cast<int>(block.size()),
                                             staging, shell, user);
        EXPECT_EQ(staging.staged, 0);
        return written;
    }
};

// A new keyboard for each call, so an incomplete character left by one case cannot leak into the
// next.
typed type(const char* codeset, const std::vector<std::string>& reads) {
    typing keyboard(codeset);
    recording_sink shell, user;
    for (const std::string& block : reads) EXPECT_TRUE(keyboard.type(block, shell, user));
    return {shell.all(), user.all()};
}

struct known_text {
    const char* codeset;
    const char* utf8;
};

const known_text known_texts[] = {
    {"EUC-JP", "日本語のテキスト 丂 ｶﾅ abc\r"}, {"SHIFT_JIS", "表示ソフト ｱｲｳ\r"},
    {"CP932", "①②表示\r"},                      {"GBK", "中文字符，简体。\r"},
    {"GB18030", "中文€😀é\r"},                  {"BIG5", "繁體中文許功蓋\r"},
    {"EUC-KR", "한국어 텍스트\r"},              {"UTF-8", "ünïcødé 日本 😀\r"},
    {"CP949", "한글 똠방각하\r"},                {"JOHAB", "한국어 똠\r"},
    {"EUC-TW", "中文繁體 乂乜\r"},              {"BIG5-HKSCS", "香港增補字符集 Ê ê\r"},
    {"EUC-JISX0213", "か 日本語\r"},            {"SHIFT_JISX0213", "か 日本語\r"},
    {"EUC-CN", "中文简体\r"},                   {"CP936", "中文€\r"},
    {"CP950", "繁體中文\r"},                    {"EUC-JP-MS", "①髙 日本\r"},
};

TEST(codeset_input, known_text_cut_into_two_reads_at_every_byte) {
    for (const known_text& c : known_texts) {
        if (!iconv_knows(c.codeset)) continue;
        const std::string text = c.utf8;
        const std::string expected = encode(c.codeset, text);
        SCOPED_TRACE(c.codeset);
        // A cut may fall inside a character: 日 is E6 97 A5, so its first one or two bytes can end
        // the first read. The shell's bytes must be the same for each cut, and the empty user side
        // shows that half a character is not taken for a refused one.
        testing::for_every_split_in_two(text, [&](const std::vector<std::string>& reads) {
            const typed result = type(c.codeset, reads);
            EXPECT_EQ(result.shell, expected);
            EXPECT_EQ(result.user, "");
        });
    }
}

struct typing_case {
    const char* what;
    const char* codeset;
    std::vector<std::string> reads;
    std::string shell;
    std::string user;
};

// Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
// It must stay above typing_cases, whose initializer uses it.
const std::string nul(1, '\0');

// Two kinds of bad input are told apart. A well-formed character the codeset lacks costs one BEL,
// however many bytes or reads it took; malformed UTF-8 is dropped silently. For E6 97 then E6 97
// A5, the second E6 cannot continue the first, so the first two bytes are dropped and 日 goes out
// as C6 FC.
const typing_case typing_cases[] = {
    {"ASCII, NUL and controls pass", "EUC-JP", {"a" + nul + "\x1b[A\x7f"}, "a" + nul + "\x1b[A\x7f", ""},
    {"a character the codeset lacks: nothing to the shell, one BEL", "EUC-JP",
     {"a\xF0\x9F\x98\x80" "b"}, "ab", "\x07"},
    {"two refused characters, split across reads: two BELs", "EUC-KR",
     {"\xF0\x9F", "\x98\x80\xF0\x9F\x98\x81"}, "", "\x07\x07"},
    {"U+FFFD typed under a codeset without it", "EUC-JP", {"\xEF\xBF\xBD"}, "", "\x07"},
    {"a lead byte then a letter: the letter alone", "EUC-JP", {"\xC3" "x"}, "x", ""},
    {"a lead byte then another character", "EUC-JP", {"\xE6\x97", "\xE6\x97\xA5"}, "\xC6\xFC", ""},
    {"a stray continuation byte is dropped", "EUC-JP", {"\x80" "a"}, "a", ""},
    {"overlong, surrogate and out-of-range forms are dropped", "GB18030",
     {"\xC0\xAF" "\xE0\x80\xAF" "\xED\xA0\x80" "\xF4\x90\x80\x80" "\xFF" "z"}, "z", ""},
    {"a character left incomplete waits for the next read", "GBK", {"\xE4\xB8"}, "", ""},
};

TEST(codeset_input, typing_cases) {
    for (const typing_case& c : typing_cases) {
        if (!iconv_knows(c.codeset)) continue;
        const typed result = type(c.codeset, c.reads);
        EXPECT_EQ(result.shell, c.shell) << c.what;
        EXPECT_EQ(result.user, c.user) << c.what;
    }
}

// Characters that are two code points in Unicode and one in the codeset:
// a base letter that iconv holds back, then its combining mark.
struct pair_case {
    const char* codeset;
    const char* base;
    const char* mark;
};

const pair_case pair_cases[] = {
    {"BIG5-HKSCS", "Ê", "\u0304"}, {"BIG5-HKSCS", "ê", "\u030C"},
    {"EUC-JISX0213", "か", "\u309A"}, {"SHIFT_JISX0213", "か", "\u309A"},
};

TEST(codeset_input, base_and_combining_mark_in_one_read_go_as_iconv_writes_the_pair) {
    for (const pair_case& c : pair_cases) {
        if (!iconv_knows(c.codeset)) continue;
        const std::string base = c.base;
        const std::string pair = base + c.mark;
        const std::string base_alone = encode(c.codeset, base);
        // The pair is not the base alone followed by something.
        ASSERT_NE(encode(c.codeset, pair).substr(0, base_alone.size()), base_alone) << c.codeset;
        struct reads_case {
            const char* what;
            std::vector<std::string> reads;
            std::string shell;
        };
        // A base is held only while its mark could still follow in the same read. The end of the
        // read, ASCII, another base, a refused character or a cut character each release it alone,
        // ahead of whatever comes next.
        const reads_case cases[] = {
            {"the pair in one read", {"a" + pair + "b"}, encode(c.codeset, "a" + pair + "b")},
            {"the base at the end of a read is sent at once", {"a" + base}, encode(c.codeset, "a" + base)},
            {"the base before ASCII", {base + "b"}, encode(c.codeset, base + "b")},
            {"two bases, the second with its mark", {base + pair}, encode(c.codeset, base) + encode(c.codeset, pair)},
            {"the base, a refused character, the base's bytes at the end", {base + "\xF0\x9F\x98\x80"},
             base_alone},
            {"the base before a character cut at the end of the read", {base + "\xE6\x97", "\xA5"},
             base_alone + encode(c.codeset, "日")},
        };
        for (const reads_case& r : cases) {
            // Only the shell's bytes are compared here; the row with the refused character also
            // rings the bell, which this loop does not check.
            const typed result = type(c.codeset, r.reads);
            EXPECT_EQ(result.shell, r.shell) << c.codeset << ": " << r.what;
        }
        // The mark in the next read: the base has gone alone already, and the
        // mark, which the codeset lacks alone, rings the bell.
        const typed split = type(c.codeset, {base, c.mark});
        EXPECT_EQ(split.shell, base_alone) << c.codeset;
        EXPECT_EQ(split.user, "\x07") << c.codeset;
    }
}

TEST(codeset_input, one_write_per_read_and_none_beyond_the_staging_buffer) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    typing keyboard("EUC-JP");
    recording_sink shell, user;
    // Over twice the relay buffer, so the output cannot fit one staging buffer and has to leave in
    // several writes, each within staging_limit.
    std::string pasted;
    while (pasted.size() < 2 * relay_buffer_size) pasted += "日本語 ";
    ASSERT_TRUE(keyboard.type(pasted, shell, user));
    EXPECT_EQ(shell.all(), encode("EUC-JP", pasted));
    for (const std::string& write : shell.writes) EXPECT_LE(write.size(), std::size_t{staging_limit});

    // A fresh sink, as the first already holds the paste's writes. Two characters in one read must
    // make one write, not one each.
    recording_sink short_shell;
    ASSERT_TRUE(keyboard.type("日本", short_shell, user));
    EXPECT_EQ(short_shell.writes.size(), 1u);
}

TEST(codeset_input, map_file_input_lines_do_not_apply) {
    // A map file's input line for '~' and for 0xE9 are set aside: '~' goes
    // as itself, a typed 0xE9 alone is not UTF-8.
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    typing keyboard("EUC-JP");
    keyboard.tables.root_input_table['~'].out = '@';
    keyboard.tables.root_input_table[0xE9].out = 'e';
    keyboard.tables.input_set_by_map[0xE9] = true;
    keyboard.tables.input_mapping = true;
    // The constructor made this call before the entries above were changed, so it has to run again
    // to set them aside.
    leave_input_to_converter(keyboard.tables);
    recording_sink shell, user;
    // E9 opens a three-byte UTF-8 character and "a" cannot continue it, so E9 is dropped and "a"
    // is kept. The literal is split because "a" would otherwise be read as another hex digit of
    // the escape.
    ASSERT_TRUE(keyboard.type("~\xE9" "a", shell, user));
    EXPECT_EQ(shell.all(), "~a");
}

}  // namespace
}  // namespace ttyxlat
