/*
 * Tests filter_output, which turns the shell's bytes into what the terminal gets: table strings
 * replace bytes, control bytes and font selections turn the mapping off and on, and ESC (
 * sequences can be replaced. A table of cases gives input, expected output and final mapping
 * state; every case runs as one block, cut in two, and byte by byte, with one filter_state carried
 * through the blocks. The later tests use filter_session, which keeps the separate writes visible,
 * to check what is held between blocks, where the 32767-byte limit cuts the output, and how a
 * failed write ends the call.
 */
#include "output/output_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/every_split.h"
#include "support/recording_sink.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::recording_sink;

// Joined to text with +, because a hex escape inside a literal takes in the hex digits after it:
// "\x1bc" would be the single escape 1bc, not ESC followed by c.
const std::string esc = "\x1b";
const std::string off = "\x0e";  // map_off_char of the marked tables
const std::string on = "\x0f";   // map_on_char of the marked tables
// Built from a count and a character: made from the literal "\0" the string would be empty, since
// that constructor stops at the first NUL.
const std::string nul(1, '\0');

std::string repeated(std::size_t count, char c) { return std::string(count, c); }

// Chosen per case and turned into tables by make_tables. In the marked kinds the output tells the
// state of the mapping: 'a' comes out as 'A' while it is on and as 'a' while it is off.
enum class fixture {
    trivial,              // no map file: the trivial output table, no control bytes
    marked,               // letters become capitals, so translated bytes show
    marked_with_escapes,  // marked, plus an escape table
    same_control_bytes,   // marked, with map_off_char equal to map_on_char
};

// The length goes along with the bytes, so an empty text is stored as a string of length 0. That
// differs from having no string: a byte with an empty string disappears, a byte without one, such
// as '!', comes out unchanged.
void set_string(translation_tables& tables, string_table& table, unsigned char c,
                const std::string& text) {
    table[c] = tables.new_string(bytes_of(text), text.size());
}

// Marked tables: 'a'..'z' give 'A'..'Z', NUL gives nothing, 0xE9 gives its
// two UTF-8 bytes, the control bytes have visible strings; ESC, '[', digits,
// ';' and '(' have none. The escape table replaces ESC ( 0 by "<G>" and
// removes ESC ( B.
std::unique_ptr<translation_tables> make_tables(fixture kind) {
    auto tables = std::make_unique<translation_tables>();
    init_tables(*tables);
    if (kind == fixture::trivial) {
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in
        // a function that returns one.
        EXPECT_EQ(load_tables(*tables, nullptr, nullptr, stderr), map_load_result::loaded);
        return tables;
    }
    string_table& output = *tables->output_table;
    // The distance from 'a' is added to 'A': for 'c', 2 + 65 gives 67, 'C'. Capitals get no string
    // here, which leaves 'L' free for the flush tests.
    for (char c = 'a'; c <= 'z'; ++c)
        set_string(*tables, output, static_cast<unsigned char>(c), std::string(1, c - 'a' + 'A'));
    set_string(*tables, output, 0, "");
    set_string(*tables, output, 0xE9, "\xC3\xA9");
    // Visible strings for the two control bytes tell translating them from acting on them: 0x0F
    // while the mapping is already on comes out as <SI>, while one that switches the mapping
    // leaves nothing in the output.
    set_string(*tables, output, 0x0E, "<SO>");
    set_string(*tables, output, 0x0F, "<SI>");
    tables->map_off_char = 0x0E;
    // With both set to 0x0E, the same byte turns the mapping off and on in turn, so three in a row
    // leave it off.
    tables->map_on_char = kind == fixture::same_control_bytes ? 0x0E : 0x0F;
    if (kind == fixture::marked_with_escapes) {
        // Looked up by the byte that follows ESC (. Having this table also changes the path ESC
        // takes, so the SGR cases use the marked kind without it.
        tables->escape_table = tables->new_string_table();
        set_string(*tables, *tables->escape_table, '0', "<G>");
        set_string(*tables, *tables->escape_table, 'B', "");
    }
    return tables;
}

// The name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores. expected is the output of the whole input joined together, however many writes it
// took. The rows give mapping_on_after as 1 or 0.
struct filter_case {
    std::string name;
    fixture tables;
    std::string from_shell;
    std::string expected;
    bool mapping_on_after;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const filter_case& c, std::ostream* out) { *out << c.name; }

// NUL comes first, so substr(1) is what the trivial table leaves of this string. The counter is an
// int because an unsigned char would wrap from 255 to 0 and the loop would not end.
std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// A font selection takes effect after its final byte. With the mapping on, ESC [11mab gives ESC
// [11Mab: the m is still translated, the a and b no longer are. With the mapping off, ESC [10ma
// gives ESC [10mA. The case of the m in an expected string therefore shows the state in force when
// it arrived.
std::vector<filter_case> filter_cases() {
    // Parameter 10 turns the mapping on, 11 and 12 turn it off, the last of these in a sequence
    // decides, and ESC [11;0m still ends off. Large numbers must not wrap round to a font:
    // 4294967306 is 2 to the 32 plus 10, which 32 bits would cut down to 10. With an escape table,
    // ESC ( waits for the byte after it: 0 gives <G>, B gives nothing, and x, which has no entry,
    // gives back ESC ( followed by the translated X.
    std::vector<filter_case> cases = {
        // The trivial table.
        {"trivial_drops_nul", fixture::trivial, nul + "a\x7f\x80\xff" + nul, "a\x7f\x80\xff", 1},
        {"trivial_all_bytes", fixture::trivial, all_bytes(), all_bytes().substr(1), 1},
        // Runs are copied whole up to a NUL or an ESC wherever it falls in
        // a word of eight; 0x9B and 0x80 are no ESC and no NUL.
        {"trivial_long_runs_stop_at_nul_and_escape", fixture::trivial,
         "abcdefghij" + nul + "klmnopqrstuvwx\x9b\x80" + esc + "[0mABCDEFGHIJKLMNOPQ" + nul,
         "abcdefghijklmnopqrstuvwx\x9b\x80" + esc + "[0mABCDEFGHIJKLMNOPQ", 1},
        {"strings_replace_bytes", fixture::marked, "a\xE9" + nul + "!", "A\xC3\xA9!", 1},

        // The control bytes.
        {"off_char_switches_off", fixture::marked, "a" + off + "a", "Aa", 0},
        {"on_char_switches_on", fixture::marked, "a" + off + "a" + on + "a", "AaA", 1},
        {"on_char_while_on_is_translated", fixture::marked, on + "a", "<SI>A", 1},
        {"off_char_while_off_passes", fixture::marked, off + off + "a", off + "a", 0},
        {"same_control_byte_toggles", fixture::same_control_bytes, "a" + off + "a" + off + "a",
         "AaA", 1},
        {"same_control_byte_thrice", fixture::same_control_bytes, off + off + off + "a", "a", 0},
        {"mapping_off_passes_everything", fixture::marked, off + "a\xE9" + nul + esc + "(0z",
         "a\xE9" + nul + esc + "(0z", 0},
        {"mapping_off_skips_escape_table", fixture::marked_with_escapes,
         off + "a" + esc + "(0b" + nul, "a" + esc + "(0b" + nul, 0},

        // The SGR tracker, without an escape table.
        {"sgr_11_switches_off_after_its_m", fixture::marked, esc + "[11mab", esc + "[11Mab", 0},
        {"sgr_12_switches_off", fixture::marked, esc + "[12mab", esc + "[12Mab", 0},
        {"sgr_10_switches_back_on", fixture::marked, esc + "[11mab" + esc + "[10mab",
         esc + "[11Mab" + esc + "[10mAB", 1},
        {"last_font_parameter_decides", fixture::marked, esc + "[10;11ma", esc + "[10;11Ma", 0},
        {"font_then_other_parameter", fixture::marked, esc + "[11;0ma", esc + "[11;0Ma", 0},
        {"leading_zero_10", fixture::marked, off + esc + "[010ma", esc + "[010mA", 1},
        {"second_sequence_recognised", fixture::marked, esc + "[1m" + esc + "[11ma",
         esc + "[1M" + esc + "[11Ma", 0},
        // As a terminal reads them: ESC begins a new sequence, a control
        // byte inside acts and the sequence goes on, DEL is nothing, CAN
        // and SUB cancel.
        {"esc_esc_begins_a_new_sequence", fixture::marked, esc + esc + "[11ma", esc + esc + "[11Ma", 0},
        {"esc_inside_parameters_begins_a_new_sequence", fixture::marked, esc + "[1" + esc + "[11ma",
         esc + "[1" + esc + "[11Ma", 0},
        {"carriage_return_inside_parameters", fixture::marked, esc + "[1\r1ma", esc + "[1\r1Ma", 0},
        {"line_feed_after_bracket", fixture::marked, off + esc + "[\n10ma", esc + "[\n10mA", 1},
        {"delete_inside_parameters", fixture::marked, esc + "[1\x7f" "1ma", esc + "[1\x7f" "1Ma", 0},
        {"cancel_inside_parameters", fixture::marked, esc + "[11\x18ma", esc + "[11\x18MA", 1},
        {"substitute_inside_parameters", fixture::marked, esc + "[11\x1ama", esc + "[11\x1aMA", 1},
        {"private_marker_is_no_font_selection", fixture::marked, esc + "[?11ma", esc + "[?11MA", 1},
        {"intermediate_is_no_font_selection", fixture::marked, esc + "[11 ma", esc + "[11 MA", 1},
        {"colon_is_no_font_selection", fixture::marked, esc + "[11:1ma", esc + "[11:1MA", 1},
        {"font_after_many_parameters", fixture::marked, esc + "[" + repeated(40, ';') + "11ma",
         esc + "[" + repeated(40, ';') + "11Ma", 0},
        {"font_after_an_osc_string", fixture::marked, esc + "]0;t\x07" + esc + "[11ma",
         esc + "]0;T\x07" + esc + "[11Ma", 0},
        {"sgr_inside_an_osc_string_is_text", fixture::marked, esc + "]0;[11m\x07" "a",
         esc + "]0;[11M\x07" "A", 1},
        {"off_seen_then_10", fixture::marked, off + esc + "[11;10ma", esc + "[11;10mA", 1},
        {"on_seen_then_other", fixture::marked, off + esc + "[10;5ma", esc + "[10;5mA", 1},
        {"off_seen_then_other", fixture::marked, esc + "[11;5ma", esc + "[11;5Ma", 0},
        {"on_seen_then_12", fixture::marked, esc + "[10;12ma", esc + "[10;12Ma", 0},
        {"no_parameter_while_on", fixture::marked, esc + "[ma", esc + "[MA", 1},
        {"no_parameter_while_off", fixture::marked, off + esc + "[ma", esc + "[ma", 0},
        {"other_parameter_while_off", fixture::marked, off + esc + "[5ma", esc + "[5ma", 0},
        {"empty_then_font_parameter", fixture::marked, esc + "[;11ma", esc + "[;11Ma", 0},
        {"font_then_empty_parameter", fixture::marked, esc + "[11;ma", esc + "[11;Ma", 0},
        {"on_seen_then_empty_parameters", fixture::marked, off + esc + "[10;;ma", esc + "[10;;mA",
         1},
        {"other_byte_ends_sequence", fixture::marked, esc + "[11xma", esc + "[11XMA", 1},
        {"esc_paren_without_escape_table", fixture::marked, esc + "(0b", esc + "(0B", 1},
        {"off_char_inside_sgr_not_tracked", fixture::marked, esc + "[1" + off + "1ma",
         esc + "[11ma", 0},
        {"on_char_inside_sgr_not_tracked", fixture::marked, off + esc + "[1" + on + "0ma",
         esc + "[10MA", 1},

        // Long SGR parameters.
        {"parameter_of_100_digits", fixture::marked, esc + "[1" + repeated(99, '0') + "ma",
         esc + "[1" + repeated(99, '0') + "MA", 1},
        {"100_digits_with_leading_zeros_are_10", fixture::marked,
         off + esc + "[" + repeated(98, '0') + "10ma", esc + "[" + repeated(98, '0') + "10mA", 1},
        {"int_max", fixture::marked, off + esc + "[2147483647ma", esc + "[2147483647ma", 0},
        {"int_max_plus_one", fixture::marked, off + esc + "[2147483648ma", esc + "[2147483648ma",
         0},
        {"ten_more_than_two_to_the_32", fixture::marked, off + esc + "[4294967306ma",
         esc + "[4294967306ma", 0},
        {"11_then_100_digits", fixture::marked, esc + "[11;" + repeated(100, '1') + "ma",
         esc + "[11;" + repeated(100, '1') + "Ma", 0},

        // With an escape table: ESC is held and never reaches the tracker.
        {"sgr_11_with_escape_table", fixture::marked_with_escapes, esc + "[11ma", esc + "[11MA", 1},
        {"sgr_12_with_escape_table", fixture::marked_with_escapes, esc + "[12ma", esc + "[12MA", 1},
        {"off_char_with_escape_table", fixture::marked_with_escapes, "a" + off + "a", "Aa", 0},
        {"sgr_10_while_off_with_escape_table", fixture::marked_with_escapes,
         off + "a" + esc + "[10ma", "a" + esc + "[10mA", 1},

        // The escape step, row by row.
        {"held_nothing_then_esc", fixture::marked_with_escapes, "a" + esc, "A", 1},
        {"held_nothing_then_other", fixture::marked_with_escapes, "ab", "AB", 1},
        {"held_esc_then_paren", fixture::marked_with_escapes, esc + "(", "", 1},
        {"held_esc_then_esc", fixture::marked_with_escapes, esc + esc + "a", esc + esc + "A", 1},
        {"held_esc_then_esc_paren", fixture::marked_with_escapes, esc + esc + "(0", esc + "<G>", 1},
        {"held_esc_then_other", fixture::marked_with_escapes, esc + "a", esc + "A", 1},
        {"held_esc_paren_then_string", fixture::marked_with_escapes, "a" + esc + "(0b", "A<G>B", 1},
        {"held_esc_paren_then_empty_string", fixture::marked_with_escapes, "a" + esc + "(Bb", "AB",
         1},
        {"held_esc_paren_then_esc", fixture::marked_with_escapes, esc + "(" + esc + "(0",
         esc + "(<G>", 1},
        {"held_esc_paren_then_other", fixture::marked_with_escapes, esc + "(xb", esc + "(XB", 1},
        {"off_char_while_esc_held", fixture::marked_with_escapes, esc + off + "a" + on + "(0",
         "a<G>", 1},
        {"off_char_while_esc_paren_held", fixture::marked_with_escapes,
         esc + "(" + off + "a" + on + "0", "a<G>", 1},
    };

    // Extended colours: the index after 38/48/58;5 and the components after
    // 38/48/58;2 select no font, whatever their value. Written in capitals
    // after them shows that the mapping stayed on; from off, it stays off.
    for (const std::string colour :
         {"38;5;10", "38;5;11", "38;5;12", "48;5;10", "48;5;11", "48;5;12", "58;5;11",
          "38;2;11;0;0", "38;2;0;12;0", "38;2;0;0;10", "48;2;200;100;12", "58;2;10;11;12"}) {
        std::string name = "extended_colour_" + colour;
        // GoogleTest names take no semicolons: 38;5;10 becomes 38_5_10.
        std::replace(name.begin(), name.end(), ';', '_');
        // Both starting states are needed. From on, an 11 or 12 wrongly taken for a font would
        // show by switching the mapping off, but a wrongly taken 10 would change nothing; the run
        // from off catches that one.
        cases.push_back({name + "_leaves_mapping_on", fixture::marked, esc + "[" + colour + "ma",
                         esc + "[" + colour + "MA", 1});
        // The off byte itself is swallowed; what follows passes untouched, down to the final m and
        // the a.
        cases.push_back({name + "_leaves_mapping_off", fixture::marked,
                         off + esc + "[" + colour + "ma", esc + "[" + colour + "ma", 0});
    }
    // Form 5 uses up one following parameter and form 2 uses up three; after that, fonts count
    // again. In 38;2;11;11;11;10 the three 11s are components and the 10 switches on. In 38;11 and
    // 38;3;11 no known form follows the 38, so the 11 is a font. An empty parameter fills the
    // index in 38;5;;11. A colour cut short, as in 38;2;1m, must not go on taking parameters from
    // the next sequence.
    const std::vector<filter_case> colour_and_font = {
        {"font_before_colour_decides", fixture::marked, esc + "[11;38;5;10ma", esc + "[11;38;5;10Ma",
         0},
        {"font_after_index_decides", fixture::marked, esc + "[38;5;10;11ma", esc + "[38;5;10;11Ma",
         0},
        {"font_after_components_decides", fixture::marked, off + esc + "[38;2;11;11;11;10ma",
         esc + "[38;2;11;11;11;10mA", 1},
        {"two_colours_then_font", fixture::marked, esc + "[38;5;10;48;2;1;2;12;12ma",
         esc + "[38;5;10;48;2;1;2;12;12Ma", 0},
        {"colour_without_form_then_font", fixture::marked, esc + "[38;11ma", esc + "[38;11Ma", 0},
        {"unknown_form_is_a_parameter", fixture::marked, esc + "[38;3;11ma", esc + "[38;3;11Ma", 0},
        {"empty_index", fixture::marked, esc + "[38;5;;11ma", esc + "[38;5;;11Ma", 0},
        {"colour_cut_short_by_m", fixture::marked, esc + "[38;5m" + esc + "[11ma",
         esc + "[38;5M" + esc + "[11Ma", 0},
        {"colour_count_ends_with_its_sequence", fixture::marked, esc + "[38;2;1m" + esc + "[11ma",
         esc + "[38;2;1M" + esc + "[11Ma", 0},
        {"colour_count_ends_with_other_byte", fixture::marked, esc + "[48;5x" + esc + "[12ma",
         esc + "[48;5X" + esc + "[12Ma", 0},
        {"colon_sub_parameters_end_the_sequence", fixture::marked, esc + "[38:5:11ma",
         esc + "[38:5:11MA", 1},
        {"leading_zeros_in_colour", fixture::marked, esc + "[038;05;011ma", esc + "[038;05;011MA",
         1},
    };
    cases.insert(cases.end(), colour_and_font.begin(), colour_and_font.end());

    // Parameters around the size of the digit buffer: leading zeros are
    // never too many, significant digits soon are.
    for (std::size_t digits : {79u, 80u, 81u}) {
        // Two digits are left for the 11, so the length is exactly the one wanted: for 79, 77
        // zeros and 11. The value is 11 at all three lengths and switches the mapping off.
        const std::string zeros_then_11 = repeated(digits - 2, '0') + "11";
        cases.push_back({"zeros_then_11_in_" + std::to_string(digits) + "_digits", fixture::marked,
                         esc + "[" + zeros_then_11 + "ma", esc + "[" + zeros_then_11 + "Ma", 0});
        // Significant from the first digit, so the number is no font at any of the three lengths;
        // the mapping starts off and must stay off.
        const std::string ones = repeated(digits, '1');
        cases.push_back({"ones_in_" + std::to_string(digits) + "_digits", fixture::marked,
                         off + esc + "[" + ones + "ma", esc + "[" + ones + "ma", 0});
    }
    return cases;
}

// The shell speaks UTF-8: every byte through the tables.
const shell_codec no_codeset{};

// Holds copies of the results, since the tables, the state and the sink end with filter_in_reads.
struct filter_run {
    std::string written;
    bool mapping_on;
};

// Filters the shell's bytes in the given reads, with one state throughout.
filter_run filter_in_reads(const filter_case& c, const std::vector<std::string>& reads) {
    auto tables = make_tables(c.tables);
    auto staging = std::make_unique<staging_area>();
    // Declared outside the loop: the mapping switch, a held ESC or ESC ( and a half-read sequence
    // have to survive from one read to the next. With a new state per read, ESC [1 and 1m would no
    // longer add up to parameter 11.
    filter_state state;
    recording_sink out;
    for (const std::string& read : reads) {
        EXPECT_TRUE(filter_output(state, *tables, no_codeset, bytes_of(read), static_cast<int>(read.size()), *staging, out));
        // A call must leave nothing staged, or output would wait until the shell writes again. A
        // held ESC is kept in the state, not in the staging area, so the count is 0 for it too.
        EXPECT_EQ(staging->staged, 0);
    }
    return {out.all(), state.mapping_on};
}

class filter_output_test : public ::testing::TestWithParam<filter_case> {};

// Both checks are EXPECT, so a failing case reports its bytes and its final state together.
void expect_run(const filter_case& c, const filter_run& run) {
    EXPECT_EQ(run.written, c.expected);
    EXPECT_EQ(run.mapping_on, c.mapping_on_after);
}

TEST_P(filter_output_test, one_block) { expect_run(GetParam(), filter_in_reads(GetParam(), {GetParam().from_shell})); }

// A read can end inside ESC [11m or between ESC and the parenthesis, and the result must not
// depend on where: the expectation is the same as for one block.
TEST_P(filter_output_test, every_split_into_two_blocks) {
    const filter_case& c = GetParam();
    testing::for_every_split_in_two(
        c.from_shell, [&](const std::vector<std::string>& reads) { expect_run(c, filter_in_reads(c, reads)); });
}

// No byte arrives together with its neighbour here, so whatever the filter knows of the earlier
// part of a sequence must come from filter_state.
TEST_P(filter_output_test, one_byte_per_block) {
    const filter_case& c = GetParam();
    expect_run(c, filter_in_reads(c, testing::one_byte_per_read(c.from_shell)));
}

INSTANTIATE_TEST_SUITE_P(cases, filter_output_test, ::testing::ValuesIn(filter_cases()),
                         [](const auto& info) { return info.param.name; });

// Runs the filter over successive blocks and keeps each write apart.
struct filter_session {
    // The members are open to the tests, which add strings to the tables or set the sink's failing
    // write before the first block, and look at the state and the staging area afterwards.
    std::unique_ptr<translation_tables> tables;
    std::unique_ptr<staging_area> staging = std::make_unique<staging_area>();
    filter_state state;
    recording_sink out;

    explicit filter_session(fixture kind) : tables(make_tables(kind)) {}

    // Returns false when a write to the sink failed. The state and the staging area stay for the
    // next call, so successive calls act as successive reads from one shell.
    bool filter(const std::string& block) {
        return filter_output(state, *tables, no_codeset, bytes_of(block), static_cast<int>(block.size()),
                             *staging, out);
    }
};

// The first block ends with ESC, which may yet begin ESC (, so only A is written. The b settles
// that it does not, and the ESC goes out ahead of the B in the same write.
TEST(filter_output_blocks, held_esc_is_written_by_the_next_block) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter("a" + esc));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{"A"}));
    ASSERT_TRUE(run.filter("b"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{"A", esc + "B"}));
}

// The first block gives no output, and the single recorded write shows that the filter does not
// make an empty one for it.
TEST(filter_output_blocks, held_esc_joins_a_paren_in_the_next_block) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter(esc));
    ASSERT_TRUE(run.filter("(0"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{"<G>"}));
}

// Turning the mapping off neither writes nor drops the held ESC: the a passes it by, and the ESC
// waits in the state until the mapping is on again.
TEST(filter_output_blocks, held_esc_stays_held_when_the_next_block_switches_off) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter(esc));
    ASSERT_TRUE(run.filter(off + "a"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{"a"}));
    EXPECT_EQ(run.state.escape_prefix, escape_prefix::escape);
}

// A parameter longer than whatever room its digits have must not end the sequence: after 100000
// digits the lexer is still among the parameters, and the 11 that follows is read as a font of its
// own.
TEST(filter_output_sgr_digits, endless_parameter_keeps_the_sequence) {
    filter_session run(fixture::marked);
    ASSERT_TRUE(run.filter(esc + "[" + repeated(100000, '7')));
    EXPECT_EQ(run.state.sequences.state, lexer_state::csi_param);
    ASSERT_TRUE(run.filter(";11m"));
    EXPECT_FALSE(run.state.mapping_on);
}

// ---- Flushing ---------------------------------------------------------------

std::vector<std::size_t> write_sizes(const recording_sink& sink) {
    std::vector<std::size_t> sizes;
    for (const std::string& write : sink.writes) sizes.push_back(write.size());
    return sizes;
}

// The block size is one more than fits into one write, so the last byte goes alone.
TEST(filter_output_flush, a_full_read_is_written_as_32767_then_1) {
    filter_session run(fixture::trivial);
    std::string block(relay_buffer_size, '\0');
    // Letters that change with the position show bytes lost or out of order at the cut, which a
    // block of one letter would hide.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(run.filter(block));
    EXPECT_EQ(write_sizes(run.out), (std::vector<std::size_t>{32767, 1}));
    EXPECT_EQ(run.out.all(), block);
}

// The off byte is consumed, so 40000 bytes remain and are written as 32767 and 7233.
TEST(filter_output_flush, mapping_off_flushes_at_the_limit_too) {
    filter_session run(fixture::marked);
    ASSERT_TRUE(run.filter(off + repeated(40000, 'b')));
    EXPECT_EQ(write_sizes(run.out), (std::vector<std::size_t>{32767, 40000 - 32767}));
    EXPECT_EQ(run.out.all(), repeated(40000, 'b'));
}

std::string long_string() {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}

// 32700 + 100 is 32800, over the limit of 32767. The string is not split: the staged capitals go
// out first, and the string starts the next write, where the C joins it.
TEST(filter_output_flush, string_that_would_pass_the_limit_is_preceded_by_a_flush) {
    filter_session run(fixture::marked);
    set_string(*run.tables, *run.tables->output_table, 'L', long_string());
    ASSERT_TRUE(run.filter(repeated(32700, 'b') + "Lc"));
    EXPECT_EQ(run.out.writes,
              (std::vector<std::string>{repeated(32700, 'B'), long_string() + "C"}));
}

// The other side of the same limit: 32667 + 100 is exactly 32767, so the string still goes with
// the capitals and the C has to wait for the next write.
TEST(filter_output_flush, string_that_just_fits_is_staged) {
    filter_session run(fixture::marked);
    set_string(*run.tables, *run.tables->output_table, 'L', long_string());
    ASSERT_TRUE(run.filter(repeated(32667, 'b') + "Lc"));
    EXPECT_EQ(run.out.writes,
              (std::vector<std::string>{repeated(32667, 'B') + long_string(), "C"}));
}

// The x has no entry in the escape table, so ESC ( is released as two bytes. 32766 + 2 is one over
// the limit, and the pair moves to the next write whole, though the ESC alone would have fitted.
TEST(filter_output_flush, esc_paren_pair_is_flushed_before_as_a_whole) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter(repeated(32766, 'b') + esc + "(x"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{repeated(32766, 'B'), esc + "(X"}));
}

// 32765 + 2 is exactly 32767: the pair fills the write and the X begins another.
TEST(filter_output_flush, esc_paren_pair_that_just_fits_is_staged) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter(repeated(32765, 'b') + esc + "(x"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{repeated(32765, 'B') + esc + "(", "X"}));
}

// The capitals alone fill a write, so the held ESC, released by the b after it, has to open the
// next one.
TEST(filter_output_flush, released_esc_at_the_limit) {
    filter_session run(fixture::marked_with_escapes);
    ASSERT_TRUE(run.filter(repeated(32767, 'b') + esc + "b"));
    EXPECT_EQ(run.out.writes, (std::vector<std::string>{repeated(32767, 'B'), esc + "B"}));
}

// After a failed write the call must return false without trying another and leave the staging
// area empty, so that a later call would not send old bytes.
TEST(filter_output_flush, failed_write_ends_at_once) {
    struct failing_case {
        const char* name;
        fixture tables;
        std::string block;
    };
    // Each block makes the first write happen at a different place: at the limit with the mapping
    // on or off, around a released ESC, before an ESC ( pair, and at the end of a short block. The
    // 40000 bytes after the two escape cases would need further writes if the filter went on.
    const failing_case cases[] = {
        {"mapping_on", fixture::marked, repeated(40000, 'b')},
        {"mapping_off", fixture::marked, off + repeated(40000, 'b')},
        {"released_esc", fixture::marked_with_escapes,
         repeated(32767, 'b') + esc + "b" + repeated(40000, 'b')},
        {"esc_paren_pair", fixture::marked_with_escapes,
         repeated(32766, 'b') + esc + "(x" + repeated(40000, 'b')},
        {"end_of_block", fixture::marked, "ab"},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.name);
        filter_session run(c.tables);
        // Counted from 0, so the very first write fails.
        run.out.first_failing_write = 0;
        EXPECT_FALSE(run.filter(c.block));
        EXPECT_EQ(run.out.attempts, 1);
        EXPECT_EQ(run.staging->staged, 0);
    }
}

}  // namespace
}  // namespace ttyxlat
