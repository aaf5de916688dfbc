#include "input/mouse_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ttyxlat {
namespace {

struct report_case {
    const char* name;
    std::string typed;
    // One mark per typed byte: 'p' passes unchanged, '.' is translated.
    std::string marks;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const report_case& c, std::ostream* out) { *out << c.name; }

const std::vector<report_case> report_cases = {
    {"plain_text", "abc", "..."},
    {"click", "\x1b[M \xC2\xC3x", "...ppp."},
    {"report_bytes_are_not_looked_at", "\x1b[M\x1b[Mab", "...ppp.."},
    {"two_reports", "\x1b[M!!!\x1b[M###", "...ppp...ppp"},
    {"esc_esc_bracket_m", "\x1b\x1b[Mabcd", "....ppp."},
    {"other_csi_sequence", "\x1b[Aabc", "......"},
    {"bracket_m_without_esc", "[Mabc", "....."},
    {"esc_then_other_byte", "\x1bM[Mabc", "......."},
    {"esc_ends_a_started_sequence", "\x1b[\x1b[Mabc", ".....ppp"},
    {"lower_case_m", "\x1b[mabc", "......"},
    {"parameters_make_another_sequence", "\x1b[1Mabc", "......."},
    {"sgr_encoded_report_is_text", "\x1b[<0;1;2Mab", "..........."},
    {"intermediate_makes_another_sequence", "\x1b[ Mabc", "......."},
    // As a terminal reads a sequence: a control byte inside acts and the
    // sequence goes on, CAN cancels it.
    {"control_inside_the_sequence", "\x1b[\rMabc", "....ppp"},
    {"cancel_inside_the_sequence", "\x1b[\x18Mabc", "......."},
};

class mouse_report_test : public ::testing::TestWithParam<report_case> {};

// The stage sees one byte at a time and keeps its state between reads, so
// marking byte by byte covers every way the bytes can be cut into reads.
TEST_P(mouse_report_test, marks_the_three_bytes_after_esc_bracket_m) {
    mouse_report_state state;
    std::string marks;
    for (char c : GetParam().typed)
        marks += pass_mouse_report_byte(state, static_cast<unsigned char>(c)) ? 'p' : '.';
    EXPECT_EQ(marks, GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(cases, mouse_report_test, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat
