/*
 * Tests the tracking of terminal modes that the shell's programs set, and the bytes that undo
 * those still set. Each case feeds its text to follow_program_modes, whole and cut up, then
 * compares what undo_program_modes produces. A last test checks the size of the undo buffer.
 */
#include "output/program_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/every_split.h"

namespace ttyxlat {
namespace {

const std::string esc = "\x1b";

// One program_modes lives through all the reads, so a sequence cut between two of them is still
// recognised.
std::string undo_after(const std::vector<std::string>& reads) {
    program_modes modes;
    for (const std::string& read : reads)
        follow_program_modes(modes, reinterpret_cast<const unsigned char*>(read.data()),
                             static_cast<int>(read.size()));
    unsigned char undo[most_mode_undo_bytes];
    // The undo bytes are taken by this length, not up to a NUL.
    const int length = undo_program_modes(modes, undo);
    return std::string(reinterpret_cast<const char*>(undo), static_cast<std::size_t>(length));
}

struct modes_case {
    const char* name;
    std::string shown;  // what the shell's programs wrote
    std::string undo;   // what gives the terminal back
};

// The undo order is fixed and does not follow the order of setting: 47 then 1047 is undone as 1047
// then 47. The cursor works the other way round from the other modes: ?25l is what needs undoing,
// with ?25h. A soft reset, ESC [!p, clears ?1, the keypad and the hidden cursor but leaves 1049
// and 1000 to be undone.
const modes_case modes_cases[] = {
    {"nothing_set", "plain text\r\n" + esc + "[1;31mred" + esc + "[m", ""},
    {"editor_screen", esc + "[?1049h" + esc + "[?1h" + esc + "=" + esc + "[?25l",
     esc + "[?1049l" + esc + "[?1l" + esc + "[?25h" + esc + ">"},
    {"editor_left_cleanly",
     esc + "[?1049h" + esc + "[?1h" + esc + "=" + esc + "[?1049l" + esc + "[?1l" + esc + ">", ""},
    {"several_modes_in_one_sequence", esc + "[?1000;1006;2004h", esc + "[?1000l" + esc + "[?1006l" + esc + "[?2004l"},
    {"reset_in_one_sequence", esc + "[?1000;1006h" + esc + "[?1006;1000l", ""},
    {"cursor_shown_again", esc + "[?25l" + esc + "[?25h", ""},
    {"older_alternate_screens", esc + "[?47h" + esc + "[?1047h", esc + "[?1047l" + esc + "[?47l"},
    {"mode_without_private_marker_is_another", esc + "[1049h" + esc + "[4h", ""},
    {"unfollowed_mode", esc + "[?7l" + esc + "[?12h", ""},
    {"full_reset", esc + "[?1049h" + esc + "=" + esc + "c", ""},
    // ISO 2022 text designates every few characters; a designation whose
    // final byte is '=' or 'c' is neither the keypad nor a reset.
    {"designations_between_text", esc + "=" + esc + "$B" + "0!" + esc + "(c" + esc + "(B" + "ab" + esc + "(=",
     esc + ">"},
    {"soft_reset_keeps_screen_and_mouse",
     esc + "[?1049h" + esc + "[?1000h" + esc + "[?1h" + esc + "=" + esc + "[?25l" + esc + "[!p",
     esc + "[?1049l" + esc + "[?1000l"},
    {"control_inside_the_sequence", esc + "[?10\r49h", esc + "[?1049l"},
    {"cancelled_sequence", esc + "[?1049\x18h", ""},
    {"inside_a_title", esc + "]0;" + "[?1049h" + "\x07", ""},
    {"after_a_title", esc + "]0;t\x07" + esc + "[?2004h", esc + "[?2004l"},
};

class program_modes_test : public ::testing::TestWithParam<modes_case> {};

// The expected undo is the same however the text is cut, even inside a number such as 1049.
TEST_P(program_modes_test, undoes_what_is_still_set_wherever_reads_are_cut) {
    const modes_case& c = GetParam();
    EXPECT_EQ(undo_after({c.shown}), c.undo);
    testing::for_every_split_in_two(c.shown, [&](const std::vector<std::string>& reads) {
        EXPECT_EQ(undo_after(reads), c.undo);
    });
    EXPECT_EQ(undo_after(testing::one_byte_per_read(c.shown)), c.undo);
}

INSTANTIATE_TEST_SUITE_P(cases, program_modes_test, ::testing::ValuesIn(modes_cases),
                         [](const ::testing::TestParamInfo<modes_case>& info) { return info.param.name; });

// A mode added to those followed must still fit into most_mode_undo_bytes. The first 8 bytes are
// ESC [?1049l, so the alternate screen is left before anything else is undone.
TEST(program_modes_room, every_mode_at_once_fits) {
    std::string all = esc + "[?1049;1047;47;1;9;1000;1001;1002;1003;1004;1005;1006;1015;1016;2004h" +
                      esc + "[?25l" + esc + "=";
    EXPECT_LE(undo_after({all}).size(), static_cast<std::size_t>(most_mode_undo_bytes));
    EXPECT_EQ(undo_after({all}).substr(0, 8), esc + "[?1049l");
}

}  // namespace
}  // namespace ttyxlat
