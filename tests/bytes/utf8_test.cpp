/*
 * Checks the UTF-8 helpers against string literals: each code point in the table is encoded, then
 * the resulting bytes are measured and decoded back to the same code point.
 */
#include "bytes/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ttyxlat {
namespace {

struct encoding_case {
    char32_t code_point;
    std::string utf8;  // as the compiler writes the character
};

// Each length's first and last code point, and characters between.
const encoding_case encoding_cases[] = {
    {U'\0', std::string(1, '\0')}, {U'A', "A"}, {0x7F, "\x7f"},
    {0x80, "\u0080"}, {U'é', "é"}, {0x7FF, "\u07FF"},
    {0x800, "\u0800"}, {U'日', "日"}, {0xFFFD, "\uFFFD"}, {0xFFFF, "\uFFFF"},
    {0x10000, "\U00010000"}, {U'😀', "😀"}, {0x10FFFF, "\U0010FFFF"},
};

TEST(encode_utf8, writes_each_length_and_reads_back) {
    for (const encoding_case& c : encoding_cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.code_point));
        unsigned char out[4] = {};
        const int length = encode_utf8(c.code_point, out);
        // Building the string with an explicit length lets U+0000 compare as one zero byte;
        // without it the string would end up empty.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length)), c.utf8);
        EXPECT_EQ(utf8_length(out[0]), length);
        EXPECT_EQ(utf8_first_byte(c.code_point), out[0]);
        EXPECT_EQ(decode_utf8(out, length), c.code_point);
    }
}

}  // namespace
}  // namespace ttyxlat
