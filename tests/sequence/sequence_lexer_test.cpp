/*
 * Feeds byte streams to the lexer and checks what it reports. One lexer takes a whole stream a
 * byte at a time, and its fields are read right after the event they belong to, then written into
 * a short text that a table row can state. Two further tests cover a very long parameter list and
 * the search for the end of plain text.
 */
#include "sequence/sequence_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ttyxlat {
namespace {

// The intermediate bytes kept and the final byte of a completed sequence.
std::string ending_of(const sequence_lexer& lexer) {
    std::string ending;
    // The bound of two holds whatever the count says: ESC ! " # F gives !"F, without the #.
    for (int i = 0; i < lexer.intermediate_count && i < 2; ++i) ending += char(lexer.intermediates[i]);
    return ending + char(lexer.final_byte);
}

// The events of a stream, written one per byte that had one:
// C control, E<intermediates><final> escape, [ CSI start, P<value> a
// parameter, D<marker><value><intermediates><final> CSI dispatch, S string
// end, X cancelled.
std::string events_of(const std::string& stream) {
    sequence_lexer lexer;
    std::string events;
    // Unsigned, so that 0xc3 reaches the lexer as 195 and not as a negative value.
    for (unsigned char c : stream) {
        switch (lex_byte(lexer, c)) {
        case lexer_event::none:
            // Skips the space below too, so a byte without an event leaves no trace in the text.
            continue;
        case lexer_event::control:
            events += "C";
            break;
        case lexer_event::escape_dispatch:
            events += 'E';
            events += ending_of(lexer);
            break;
        case lexer_event::csi_start:
            events += "[";
            break;
        case lexer_event::csi_parameter:
            events += 'P';
            events += std::to_string(lexer.parameter);
            break;
        case lexer_event::csi_dispatch:
            events += "D";
            // Zero stands for no marker and must not get into the text as a NUL character.
            if (lexer.private_marker) events += char(lexer.private_marker);
            // The last parameter comes with the dispatch, not as a P event: in "1;22;m" the
            // semicolons give P1 and P22, and the empty last one gives D0m.
            events += std::to_string(lexer.parameter) + ending_of(lexer);
            break;
        case lexer_event::string_end:
            events += "S";
            break;
        case lexer_event::cancelled:
            events += "X";
            break;
        }
        events += ' ';
    }
    return events;
}

struct lexer_case {
    const char* name;
    std::string stream;
    std::string events;
};

// Kept apart from what follows, because a hex escape takes in every hex digit after it: "\x1bc"
// would be one escape, not ESC and c. The literals split after \x7f, \x18 and \x1a have the same
// reason.
const std::string esc = "\x1b";

// Trailing text such as the x after an ignored sequence must give no event, which shows that the
// lexer is back in plain text. ESC inside a string gives nothing by itself: a backslash after it
// gives S, while [5m gives a new sequence and no S.
const lexer_case lexer_cases[] = {
    {"text_and_controls", "ab\r\nc\x7f\xc3\xa9", "C C "},
    {"sgr", esc + "[1;22;m", "[ P1 P22 D0m "},
    {"no_parameters", esc + "[m", "[ D0m "},
    {"private_mode", esc + "[?1049h", "[ D?1049h "},
    {"private_modes", esc + "[?1;1000l", "[ P1 D?1000l "},
    {"intermediate", esc + "[!p", "[ D0!p "},
    {"leading_zeros", esc + "[0010m", "[ D10m "},
    {"value_saturates", esc + "[99999999999m", "[ D99999m "},
    {"control_acts_inside_csi", esc + "[1\r1m", "[ C D11m "},
    {"control_acts_inside_escape", esc + "(\nB", "C E(B "},
    {"delete_is_nothing_inside_csi", esc + "[1\x7f" "2m", "[ D12m "},
    {"cancel_inside_csi", esc + "[1\x18" "2m", "[ X "},
    {"substitute_inside_escape", esc + "(\x1a" "B", "X "},
    {"escape_restarts", esc + "[1" + esc + "[2m", "[ [ D2m "},
    {"escape_escape", esc + esc + "c", "Ec "},
    {"high_byte_cancels_csi", esc + "[1\xc3\xa9m", "[ X "},
    {"colon_ignores_the_sequence", esc + "[38:2:1:2:3mx", "[ "},
    {"late_private_marker_ignores", esc + "[1?hx", "[ "},
    {"parameter_after_intermediate_ignores", esc + "[ 1hx", "[ "},
    {"designation", esc + "$(D", "E$(D "},
    {"three_intermediates", esc + "!\"#F", "E!\"F "},
    {"keypad", esc + "=" + esc + ">", "E= E> "},
    {"osc_ended_by_bell", esc + "]0;t\xc3\xa9tle\x07z", "S "},
    {"osc_ended_by_st", esc + "]0;x" + esc + "\\z", "S "},
    {"osc_controls_are_content", esc + "]0;a\r\nb\x07", "S "},
    {"osc_ended_by_a_new_sequence", esc + "]0;x" + esc + "[5m", "[ D5m "},
    {"osc_ended_by_a_new_escape", esc + "]0;x" + esc + "c", "Ec "},
    {"dcs_ended_by_st", esc + "Pq#0" + esc + "\\", "S "},
    {"apc_cancelled", esc + "_abc\x18" "d", "X "},
    {"csi_inside_a_string_is_content", esc + "]0;[1m\x07", "S "},
};

class sequence_lexer_test : public ::testing::TestWithParam<lexer_case> {};

TEST_P(sequence_lexer_test, gives_the_events_a_terminal_would_act_on) {
    EXPECT_EQ(events_of(GetParam().stream), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(cases, sequence_lexer_test, ::testing::ValuesIn(lexer_cases),
                         [](const ::testing::TestParamInfo<lexer_case>& info) { return info.param.name; });

TEST(sequence_lexer_length, a_sequence_of_any_length_keeps_its_parameters) {
    std::string stream = esc + "[";
    for (int i = 0; i < 1000; ++i) stream += "7;";
    stream += "11m";
    const std::string events = events_of(stream);
    // Compares the last five characters, "D11m ", so the 1000 parameters before it are not checked
    // one by one.
    EXPECT_EQ(events.substr(events.size() - 5), "D11m ");
}

TEST(sequence_lexer_ground, text_runs_end_at_escape_only) {
    const std::string stream = "ab\r\n\x18\xc3\xa9" + esc + "[m";
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    const int n = static_cast<int>(stream.size());
    // ESC is at index 7, after CR, LF, CAN and two high bytes, none of which ends the run.
    EXPECT_EQ(end_of_ground_text(bytes, 0, n), static_cast<int>(stream.find('\x1b')));
    // Starts at the final m, where no ESC follows, so the result is the end itself, 10.
    EXPECT_EQ(end_of_ground_text(bytes, n - 1, n), n);
}

}  // namespace
}  // namespace ttyxlat
