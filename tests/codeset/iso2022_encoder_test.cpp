// Typed UTF-8 written in a 7-bit ISO 2022 codeset through the input
// pipeline: each read self-contained and back in ASCII at its end, the
// Korean header once, characters the codeset lacks refused. Expected bytes
// come from iconv writing the same characters as whole strings.
#include "codeset/iso2022_encoder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "codeset/multibyte_codeset.h"
#include "input/input_walk.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "support/typing_keyboard.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::convert_whole;
using testing::iconv_knows;
using testing::recording_sink;

const std::string esc = "\x1b";

struct typing : testing::typing_keyboard {
    recording_sink shell, user;

    explicit typing(const char* codeset) : typing_keyboard(codeset) {
        if (!codecs.shell.iso2022) throw std::runtime_error("no stateful tables");
    }

    // What the shell gets for one read.
    std::string type(const std::string& block) {
        const std::size_t before = shell.all().size();
        EXPECT_TRUE(translate_input(pipeline, tables, bytes_of(block), static_cast<int>(block.size()), staging,
                                    shell, user));
        EXPECT_EQ(staging.staged, 0);
        return shell.all().substr(before);
    }
};

// Each read is what iconv writes for it as a whole string: designations,
// the characters, and the return to ASCII.
TEST(iso2022_input, each_read_as_iconv_writes_it_alone) {
    struct read_case {
        const char* codeset;
        std::vector<std::string> reads;
    };
    const read_case cases[] = {
        {"ISO-2022-JP", {"日本", "語", "あ", "日a本b"}},
        {"ISO-2022-JP-2", {"丂", "日", "ü", "한"}},
        {"ISO-2022-JP-3", {"ｱｲ", "日本"}},
        {"ISO-2022-CN", {"中文", "中"}},
        {"ISO-2022-CN-EXT", {"中", "中文"}},
    };
    for (const read_case& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        typing keyboard(c.codeset);
        for (const std::string& read : c.reads)
            EXPECT_EQ(keyboard.type(read), convert_whole(c.codeset, "UTF8", read)) << c.codeset << " " << read;
        EXPECT_EQ(keyboard.user.all(), "");
    }
}

TEST(iso2022_input, a_single_shift_needs_no_locking_shift) {
    if (!iconv_knows("ISO-2022-CN-EXT")) GTEST_SKIP();
    typing keyboard("ISO-2022-CN-EXT");
    // iconv ends this with an SI although it never wrote SO; nothing was
    // shifted out, so nothing is shifted back.
    EXPECT_EQ(keyboard.type("丂"), esc + "$+J" + esc + "O!&");
    EXPECT_EQ(keyboard.type("丂中"), esc + "$+J" + esc + "O!&" + esc + "$)A\x0eVP\x0f");
}

TEST(iso2022_input, korean_header_once_before_the_first_shifted_character) {
    if (!iconv_knows("ISO-2022-KR")) GTEST_SKIP();
    typing keyboard("ISO-2022-KR");
    EXPECT_EQ(keyboard.type("a"), "a");
    EXPECT_EQ(keyboard.type("한"), esc + "$)C\x0eGQ\x0f");
    EXPECT_EQ(keyboard.type("한국"), "\x0eGQ\x31\x39\x0f");
    EXPECT_EQ(keyboard.type("한b국"), "\x0eGQ\x0f" "b\x0e\x31\x39\x0f");
}

TEST(iso2022_input, a_character_the_codeset_lacks_sends_nothing_and_rings_the_bell) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP();
    typing keyboard("ISO-2022-JP");
    // Half-width katakana and an emoji are not in ISO-2022-JP.
    EXPECT_EQ(keyboard.type("ｱ😀日"), esc + "$BF|" + esc + "(B");
    EXPECT_EQ(keyboard.user.all(), "\x07\x07");
}

TEST(iso2022_input, a_character_split_across_reads_is_whole_in_the_second) {
    if (!iconv_knows("ISO-2022-JP")) GTEST_SKIP();
    typing keyboard("ISO-2022-JP");
    const std::string kanji = "日";
    EXPECT_EQ(keyboard.type(kanji.substr(0, 1)), "");
    EXPECT_EQ(keyboard.type(kanji.substr(1)), esc + "$BF|" + esc + "(B");
}

}  // namespace
}  // namespace ttyxlat
