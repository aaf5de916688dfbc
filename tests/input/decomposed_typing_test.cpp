// A base letter typed with combining marks after it in the same read, as
// some systems and pastes send accented letters: the shell gets what iconv
// writes for the precomposed text, on each path a codeset takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/character_cluster.h"
#include "input/input_walk.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "support/typing_keyboard.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::convert_whole;
using testing::iconv_knows;

using testing::typed;

typed type(const char* codeset, const std::vector<std::string>& reads) {
    return testing::typing_keyboard(codeset).type(reads);
}

struct decomposed_case {
    const char* codeset;
    const char* typed;     // in one read
    const char* composed;  // the same text precomposed, for iconv
};

const decomposed_case decomposed_cases[] = {
    // Single-byte: â is a byte and the tilde a combining byte; ã is a and
    // the tilde.
    {"CP1258", "a\u0302\u0303", "ẫ"},
    {"CP1258", "xa\u0303y", "xãy"},
    {"CP1258", "e\u0301", "é"},
    {"TCVN5712-1", "a\u0302\u0303", "ẫ"},
    // Composed in the order typed: dot below, then circumflex.
    {"TCVN5712-1", "A\u0323\u0302", "Ậ"},
    {"ISO-8859-1", "e\u0301 u\u0308", "é ü"},
    // A precomposed letter and a further mark.
    {"CP1258", "\u00E2\u0303", "ẫ"},
    // Multi-byte: a pair the codeset has as one character after composing,
    // a base held by iconv, kana with its voiced mark.
    {"BIG5-HKSCS", "E\u0302\u0304", "Ê\u0304"},
    {"EUC-JISX0213", "か\u309A", "か\u309A"},
    {"EUC-JP", "か\u3099", "が"},
    // Stateful: the pair and a composed kana, each read ending in ASCII.
    {"ISO-2022-JP-3", "か\u309A", "か\u309A"},
    {"ISO-2022-JP-3", "は\u309A", "ぱ"},
    {"ISO-2022-JP", "は\u309A", "ぱ"},
};

TEST(decomposed_typing, base_and_marks_in_one_read_go_as_iconv_writes_them_composed) {
    for (const decomposed_case& c : decomposed_cases) {
        if (!iconv_knows(c.codeset)) continue;
        const typed result = type(c.codeset, {c.typed});
        EXPECT_EQ(result.shell, convert_whole(c.codeset, "UTF8", c.composed)) << c.codeset << " " << c.typed;
        EXPECT_EQ(result.user, "") << c.codeset << " " << c.typed;
    }
}

TEST(decomposed_typing, what_the_codeset_cannot_write_whole_goes_one_by_one) {
    struct case_ {
        const char* what;
        const char* codeset;
        std::vector<std::string> reads;
        std::string shell;
        std::string user;
    };
    const case_ cases[] = {
        {"a mark the codeset lacks rings the bell after its base", "CP1252", {"x\u0302y"}, "xy", "\x07"},
        {"a mark in the next read goes alone", "CP1258", {"a\u0302", "\u0303"}, "\xE2\xDE", ""},
        {"a mark cut by the end of the read", "CP1258", {"a\xCC", "\x82"}, "a", "\x07"},
        {"marks without a base", "CP1258", {"\u0303\u0301"}, "\xDE\xEC", ""},
        {"a dead-key-free ASCII control before a mark is no base", "CP1258", {"\t\u0303"}, "\t\xDE", ""},
    };
    for (const case_& c : cases) {
        if (!iconv_knows(c.codeset)) continue;
        const typed result = type(c.codeset, c.reads);
        EXPECT_EQ(result.shell, c.shell) << c.what;
        EXPECT_EQ(result.user, c.user) << c.what;
    }
}

TEST(character_cluster, composes_in_typed_order_and_stops_at_the_first_mark_that_does_not) {
    struct case_ {
        const char* typed;
        const char* composed;
    };
    const case_ cases[] = {
        {"a\u0302\u0303", "ẫ"},
        {"a\u0323\u0302", "ậ"},
        // Circumflex first: â and the dot below do not compose; the marks
        // keep their order.
        {"a\u0302\u0323", "â\u0323"},
        {"q\u0301", "q\u0301"},
        {"\u0301\u0301", "\u0301\u0301"},
        {"\u304B\u3099", "が"},
    };
    for (const case_& c : cases) {
        const std::string typed = c.typed;
        unsigned char out[max_cluster_bytes];
        const int length = compose_cluster(bytes_of(typed), static_cast<int>(typed.size()), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)), c.composed) << c.typed;
    }
    EXPECT_TRUE(is_combining_mark(0x0300));
    EXPECT_TRUE(is_combining_mark(0x309A));
    EXPECT_TRUE(is_combining_mark(0x20DD));  // an enclosing mark
    EXPECT_FALSE(is_combining_mark('a'));
    EXPECT_FALSE(is_combining_mark(0x02E5));  // a tone letter is no mark
}

}  // namespace
}  // namespace ttyxlat
