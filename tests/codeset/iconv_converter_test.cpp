// The iconv converter against this machine's iconv: why a run stops, what the
// flush writes, and that a handle has one owner.
#include "codeset/iconv_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ttyxlat {
namespace {

// One `convert_run` call into UTF-8. `room` is the output capacity the converter is told about,
// while `taken` counts input bytes and `made` holds the exact output expected.
struct run_case {
    const char* name;
    const char* from;
    std::string input;
    std::size_t room;
    conversion_stop stop;
    std::size_t taken;
    std::string made;
};

// gtest finds this by argument-dependent lookup, so a failure prints the case's name instead of
// the struct's raw bytes.
void PrintTo(const run_case& c, std::ostream* out) { *out << c.name; }

class iconv_converter_run : public testing::TestWithParam<run_case> {};

TEST_P(iconv_converter_run, stops_for_its_reason) {
    const run_case& c = GetParam();
    iconv_converter converter;
    ASSERT_TRUE(converter.open("UTF8", c.from));
    char output[16];
    // Stops the test before the converter could be told of more room than the array has.
    ASSERT_LE(c.room, sizeof output);
    converter.reset();
    const conversion_result run = converter.convert_run(c.input.data(), c.input.size(), output, c.room);
    EXPECT_EQ(run.stop, c.stop);
    EXPECT_EQ(run.taken, c.taken);
    EXPECT_EQ(std::string(output, run.made), c.made);
}

// "a" takes one byte and A4 A2 becomes three, so the whole text needs 4: with room for 3 only the
// "a" is taken and the pair stays unread. A4 alone could still become a character, but 21 can
// never follow it in EUC-JP, hence incomplete against invalid. gtest allows only letters, digits
// and underscores in these names.
INSTANTIATE_TEST_SUITE_P(
    cases, iconv_converter_run,
    testing::Values(run_case{"whole", "EUC-JP", "a\xA4\xA2", 16, conversion_stop::done, 3, "a\xE3\x81\x82"},
                    run_case{"cut_inside_a_character", "EUC-JP", "a\xA4", 16, conversion_stop::incomplete_input, 1,
                             "a"},
                    run_case{"refused", "EUC-JP", "a\xA4\x21", 16, conversion_stop::invalid_input, 1, "a"},
                    run_case{"no_room", "EUC-JP", "a\xA4\xA2", 3, conversion_stop::output_full, 1, "a"}),
    [](const testing::TestParamInfo<run_case>& info) { return std::string(info.param.name); });

TEST(iconv_converter, whole_text_ends_with_the_shift_back) {
    iconv_converter converter;
    ASSERT_TRUE(converter.open("ISO-2022-JP", "UTF8"));
    const std::string text = "\xE3\x81\x82";  // あ
    char output[16];
    // Twice: the second starts from the initial state again.
    for (int round = 0; round < 2; ++round) {
        const conversion_result done = converter.convert_whole(text.data(), text.size(), output, sizeof output);
        EXPECT_EQ(done.stop, conversion_stop::done);
        // Eight bytes: ESC $ B, the pair 24 22, then ESC ( B. `made` includes the 3 flushed bytes.
        EXPECT_EQ(std::string(output, done.made), "\x1b$B$\"\x1b(B");
        EXPECT_EQ(done.flushed, 3u);
    }
    // No room for the shift back: the flush says so.
    const conversion_result short_of_room = converter.convert_whole(text.data(), text.size(), output, 6);
    EXPECT_EQ(short_of_room.stop, conversion_stop::output_full);
    // Designation and pair fill 5 of the 6 bytes, so all the input is consumed and only the 3-byte
    // shift back fails to fit.
    EXPECT_EQ(short_of_room.taken, text.size());
}

TEST(iconv_converter, transliteration_is_counted) {
    iconv_converter converter;
    ASSERT_TRUE(converter.open("ASCII//TRANSLIT", "UTF8"));
    const std::string euro = "\xE2\x82\xAC";
    char output[16];
    const conversion_result done = converter.convert_whole(euro.data(), euro.size(), output, sizeof output);
    ASSERT_EQ(done.stop, conversion_stop::done);
    // Counts characters, not bytes: the euro sign is three bytes of input. The substitute text is
    // left unchecked.
    EXPECT_EQ(done.irreversible, 1u);
}

TEST(iconv_converter, open_failure_and_ownership) {
    iconv_converter unknown;
    // Cleared so that an earlier EINVAL cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(unknown.open("UTF8", "NO-SUCH-CODESET-9"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(unknown.is_open());

    iconv_converter first;
    ASSERT_TRUE(first.open("UTF8", "EUC-JP"));
    iconv_converter second(std::move(first));
    EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move): moved-from is closed
    EXPECT_TRUE(second.is_open());
    iconv_converter third;
    ASSERT_TRUE(third.open("UTF8", "ISO-8859-1"));
    third = std::move(second);  // closes its own first
    EXPECT_FALSE(second.is_open());  // NOLINT(bugprone-use-after-move)
    ASSERT_TRUE(third.is_open());
    char output[8];
    const conversion_result run = third.convert_run("\xA4\xA2", 2, output, sizeof output);
    // Under the replaced ISO-8859-1 handle the same two bytes would give C2 A4 C2 A2, so this
    // tells which handle survived the move.
    EXPECT_EQ(std::string(output, run.made), "\xE3\x81\x82");  // EUC-JP's, taken over

    // An arbitrary marker: closing must leave the caller's errno as it was.
    errno = ENOSPC;
    third.close();
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(third.is_open());
}

}  // namespace
}  // namespace ttyxlat
