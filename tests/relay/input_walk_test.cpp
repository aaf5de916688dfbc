/*
 * Runs translate_input over a small set of hand-made tables and compares the bytes that reach a
 * recording sink with the expected ones. Each walk case is fed whole, cut in two at every position
 * and byte by byte, always with the same tables and staging area for all blocks of one run, so a
 * sequence begun in one block has to continue in the next. The remaining tests look at the writes
 * themselves: their sizes, their absence when nothing is emitted, and what is left staged after a
 * failure.
 */
#include "relay/input_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "relay/recording_sink.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::recording_sink;

// The root identity, plus a dead key '^' (^e gives 0xEA) and the UTF-8 input
// of two characters: C3 A9 gives 0xE9, E2 82 AC gives 0xA4. 'H' has an out
// value with bits above the low byte, 'Z' one whose low byte is 0.
std::unique_ptr<translation_tables> make_tables() {
    auto tables = std::make_unique<translation_tables>();
    init_tables(*tables);
    // Unlike the root, this table has no identity entries: a key not set here emits nothing, which
    // is why "^x" vanishes.
    input_table* dead = tables->new_input_table();
    (*dead)['e'].out = 0xEA;
    // The root's '^' keeps its identity out value, but the next table wins: '^' alone emits
    // nothing.
    tables->root_input_table['^'].next = dead;

    input_table* after_c3 = tables->new_input_table();
    (*after_c3)[0xA9].out = 0xE9;
    tables->root_input_table[0xC3].next = after_c3;

    input_table* after_e2 = tables->new_input_table();
    input_table* after_e2_82 = tables->new_input_table();
    (*after_e2_82)[0xAC].out = 0xA4;
    (*after_e2)[0x82].next = after_e2_82;
    // E2 leads to after_e2, 82 there to after_e2_82, and AC there emits 0xA4.
    tables->root_input_table[0xE2].next = after_e2;

    // 0x1068, of which only the low byte 0x68, 'h', may be emitted.
    tables->root_input_table['H'].out = 0x1000 | 'h';
    tables->root_input_table['Z'].out = 0x100;
    return tables;
}

struct walk_case {
    const char* name;
    std::string typed;
    std::string expected;
};

// In the broken UTF-8 case E2 82 reaches the last table, 'a' has no entry there and is lost with
// the prefix, and 'b' starts again at the root. Its literal is split because "\x82ab" would read
// as one hex escape. The names become test names, so they must be unique and hold only letters,
// digits and underscores.
const std::vector<walk_case> walk_cases = {
    {"identity", "abc\x7f\x80\xff", "abc\x7f\x80\xff"},
    {"nul_dropped", std::string("a\0b", 3), "ab"},
    {"dead_key_sequence", "x^ey", "x\xEAy"},
    {"dead_key_without_entry_swallows_both", "^xa", "a"},
    {"dead_key_twice", "^^a", "a"},
    {"two_byte_utf8", "\xC3\xA9!", "\xE9!"},
    {"three_byte_utf8", "\xE2\x82\xAC\xE2\x82\xAC", "\xA4\xA4"},
    {"broken_utf8_not_looked_up_again",
     "\xE2\x82"
     "ab",
     "b"},
    {"prefix_at_end_emits_nothing", "a\xC3", "a"},
    {"only_low_byte_of_out", "H", "h"},
    {"low_byte_zero_emits_nothing", "aZb", "ab"},
};

class translate_input_test : public ::testing::TestWithParam<walk_case> {};

// Feeds `typed` in blocks cut at `cuts` and returns everything written.
std::string walk_in_blocks(const std::string& typed, const std::vector<std::size_t>& cuts) {
    // Fresh tables and staging for each run keep a prefix left open at the end, as in "a\xC3", out
    // of the next run.
    auto tables = make_tables();
    auto staging = std::make_unique<staging_area>();
    recording_sink master;
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(typed.size());
    // Cuts must ascend. "x^ey" with the cut 2 gives the ends 2 and 4, so the blocks "x^" and "ey".
    for (std::size_t end : ends) {
        EXPECT_TRUE(translate_input(*tables, bytes_of(typed) + start, static_cast<int>(end - start),
                                    *staging, master));
        // Each call flushes what it staged; output never waits for the next block.
        EXPECT_EQ(staging->staged, 0);
        start = end;
    }
    return master.all();
}

TEST_P(translate_input_test, one_block) {
    EXPECT_EQ(walk_in_blocks(GetParam().typed, {}), GetParam().expected);
}

TEST_P(translate_input_test, every_split_into_two_blocks) {
    const walk_case& c = GetParam();
    // Starting at 1 and stopping before the size keeps both blocks non-empty; a one-byte case has
    // no split to try.
    for (std::size_t cut = 1; cut < c.typed.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        EXPECT_EQ(walk_in_blocks(c.typed, {cut}), c.expected);
    }
}

TEST_P(translate_input_test, one_byte_per_block) {
    const walk_case& c = GetParam();
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < c.typed.size(); ++cut) cuts.push_back(cut);
    EXPECT_EQ(walk_in_blocks(c.typed, cuts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, translate_input_test, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(translate_input_flush, a_full_read_is_written_as_32767_then_1) {
    auto tables = make_tables();
    auto staging = std::make_unique<staging_area>();
    recording_sink master;
    std::string typed(relay_buffer_size, '\0');
    // A period of 26 makes a byte lost or repeated where the two writes meet visible in the
    // comparison below.
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = static_cast<char>('a' + i % 26);

    ASSERT_TRUE(translate_input(*tables, bytes_of(typed), relay_buffer_size, *staging, master));

    ASSERT_EQ(master.writes.size(), 2u);
    EXPECT_EQ(master.writes[0].size(), 32767u);
    EXPECT_EQ(master.writes[1].size(), 1u);
    EXPECT_EQ(master.all(), typed);
    EXPECT_EQ(staging->staged, 0);
}

TEST(translate_input_flush, nothing_emitted_writes_nothing) {
    auto tables = make_tables();
    auto staging = std::make_unique<staging_area>();
    recording_sink master;
    ASSERT_TRUE(translate_input(*tables, bytes_of("^"), 1, *staging, master));
    // Not even an empty write may be tried.
    EXPECT_EQ(master.attempts, 0);
}

TEST(translate_input_flush, failed_write_ends_at_once) {
    auto tables = make_tables();
    auto staging = std::make_unique<staging_area>();
    recording_sink master;
    master.first_failing_write = 0;
    // More than the 32767 bytes of one write, so the failure comes while input is still left.
    std::string typed(40000, 'a');

    EXPECT_FALSE(translate_input(*tables, bytes_of(typed), 40000, *staging, master));
    EXPECT_EQ(master.attempts, 1);  // the mid-read flush; nothing after it
    // The bytes of the failed write are discarded, which also lets the second half reuse this
    // staging area.
    EXPECT_EQ(staging->staged, 0);

    // Two bytes are too few for a mid-read flush, so here the write at the end of the call is the
    // one that fails.
    recording_sink failing_at_end;
    failing_at_end.first_failing_write = 0;
    EXPECT_FALSE(translate_input(*tables, bytes_of("ab"), 2, *staging, failing_at_end));
    EXPECT_EQ(staging->staged, 0);
}

}  // namespace
}  // namespace ttyxlat
