/*
 * Checks how the translation tables are filled and how typed bytes are then walked through them.
 * The init and load tests read entries and the byte count straight from a translation_tables. The
 * walk tests share a fixture that links further input tables below the root, then feed strings
 * byte by byte through step_input. The cursor keeps the place in an unfinished sequence from one
 * byte, and one call, to the next.
 */
#include "tables/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ttyxlat {
namespace {

TEST(init_tables, makes_the_root_an_identity_and_an_empty_output_table) {
    translation_tables tables;
    init_tables(tables);

    EXPECT_EQ(tables.table_bytes, 2048);
    ASSERT_NE(tables.output_table, nullptr);
    // Byte 0's out is not 0, which would emit nothing, but has a low byte 0.
    EXPECT_EQ(tables.root_input_table.entries[0].out, 0x100);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(tables.root_input_table.entries[b].next, nullptr) << b;
        if (b > 0) {
            EXPECT_EQ(tables.root_input_table.entries[b].out, b) << b;
        }
        EXPECT_FALSE((*tables.output_table)[b].present()) << b;
    }
    EXPECT_EQ(tables.escape_table, nullptr);
    EXPECT_FALSE(tables.input_mapping);
}

TEST(init_tables, keeps_an_output_table_that_exists) {
    translation_tables tables;
    init_tables(tables);
    string_table* first = tables.output_table;
    (*first)['a'] = tables.new_string(reinterpret_cast<const unsigned char*>("x"), 1);

    init_tables(tables);

    EXPECT_EQ(tables.output_table, first);
    EXPECT_TRUE((*tables.output_table)['a'].present());
    // The second call adds another 2048 to the count even though it keeps the output table, so
    // table_bytes goes from 2048 to 4096.
    EXPECT_EQ(tables.table_bytes, 4096);
}

TEST(load_tables, without_a_map_file_builds_the_trivial_output_table) {
    translation_tables tables;
    init_tables(tables);
    // An entry above 127 set beforehand (as codeset tables do) survives.
    (*tables.output_table)[0xE9] = tables.new_string(reinterpret_cast<const unsigned char*>("\xC3\xA9"), 2);

    EXPECT_EQ(load_tables(tables, nullptr, "/nonexistent", stderr), map_load_result::loaded);

    EXPECT_EQ(tables.table_bytes, 2304);
    // Having an entry and having an empty one differ: byte 0 is present with length 0, while a
    // byte such as 0x80 has no entry at all.
    const table_string& nul = (*tables.output_table)[0];
    ASSERT_TRUE(nul.present());
    EXPECT_EQ(nul.length, 0u);  // the shell's NUL bytes are removed
    for (int b = 1; b < 128; ++b) {
        const table_string& entry = (*tables.output_table)[b];
        ASSERT_TRUE(entry.present()) << b;
        ASSERT_EQ(entry.length, 1u) << b;
        EXPECT_EQ(entry.bytes[0], b) << b;
    }
    for (int b = 128; b < 256; ++b) {
        if (b == 0xE9) continue;
        EXPECT_FALSE((*tables.output_table)[b].present()) << b;
    }
    ASSERT_EQ((*tables.output_table)[0xE9].length, 2u);
    EXPECT_EQ((*tables.output_table)[0xE9].bytes[1], 0xA9);
}

constexpr int nothing = -1;

// Typed bytes in, emitted bytes out (the low byte of a non-zero result;
// `nothing` where nothing is emitted).
std::vector<int> walk_keys(const translation_tables& tables, input_cursor& cursor, const std::string& typed) {
    std::vector<int> emitted;
    for (char c : typed) {
        const int result = step_input(tables, cursor, static_cast<unsigned char>(c));
        // A result of 0 means nothing was emitted, so a real byte 0 has to arrive as 0x100, whose
        // low byte is 0. Since -1 lies outside 0 to 255, the two stay distinct in the vector.
        emitted.push_back(result == 0 ? nothing : result & 0xFF);
    }
    return emitted;
}

class input_walk : public ::testing::Test {
protected:
    void SetUp() override {
        init_tables(tables);
        // A dead key '^' with one entry, and a three-byte sequence E2 82 AC.
        input_table* dead = tables.new_input_table();
        (*dead)['e'].out = 0xEA;
        // The root entry still holds its identity out of '^', yet the walks below get nothing for
        // that byte: where next is set, the walk descends and out is not emitted.
        tables.root_input_table['^'].next = dead;
        input_table* second = tables.new_input_table();
        input_table* third = tables.new_input_table();
        (*third)[0xAC].out = 0xA4;
        (*second)[0x82].next = third;
        tables.root_input_table[0xE2].next = second;
    }

    std::vector<int> walk(const std::string& typed) { return walk_keys(tables, cursor, typed); }

    translation_tables tables;
    input_cursor cursor;
};

TEST_F(input_walk, passes_single_bytes_through_the_identity) {
    EXPECT_EQ(walk("ab\x7F\xFF"), (std::vector<int>{'a', 'b', 0x7F, 0xFF}));
    EXPECT_TRUE(cursor.at_root());
}

TEST_F(input_walk, sends_a_typed_nul) {
    // Built with a length because a plain "\0" literal would convert to an empty string and walk
    // no byte.
    EXPECT_EQ(walk(std::string(1, '\0')), (std::vector<int>{0}));
}

TEST_F(input_walk, emits_the_low_eight_bits_of_a_non_zero_out) {
    tables.root_input_table['x'].out = 0x141;
    tables.root_input_table['y'].out = 0x100;
    tables.root_input_table['z'].out = 0;  // what a map line mapping z to 0 leaves
    EXPECT_EQ(walk("xyz"), (std::vector<int>{0x41, 0, nothing}));
}

TEST_F(input_walk, emits_once_a_sequence_completes) {
    EXPECT_EQ(walk("^e"), (std::vector<int>{nothing, 0xEA}));
    // The literal is split before "a" because that letter is a hex digit and would be read as part
    // of the \xAC escape.
    EXPECT_EQ(walk("\xE2\x82\xAC" "a"), (std::vector<int>{nothing, nothing, 0xA4, 'a'}));
    EXPECT_TRUE(cursor.at_root());
}

TEST_F(input_walk, walks_the_byte_that_breaks_a_sequence_again_from_the_root) {
    // The prefix is dropped; the breaking byte counts as typed alone.
    EXPECT_EQ(walk("^xa"), (std::vector<int>{nothing, 'x', 'a'}));
    EXPECT_EQ(walk("^\r"), (std::vector<int>{nothing, '\r'}));
    EXPECT_EQ(walk("\xE2\x82" "b" "c"), (std::vector<int>{nothing, nothing, 'b', 'c'}));
    // A breaking byte that begins a sequence of its own begins it.
    EXPECT_EQ(walk("^^e"), (std::vector<int>{nothing, nothing, 0xEA}));
    // '^' has no entry after 0xE2, so it is looked up at the root, where it starts the dead key;
    // 'e' then completes it.
    EXPECT_EQ(walk("\xE2^e"), (std::vector<int>{nothing, nothing, 0xEA}));
    EXPECT_TRUE(cursor.at_root());
}

TEST_F(input_walk, keeps_its_place_across_every_split_of_a_sequence) {
    const std::string sequence = "\xE2\x82\xAC";
    // Splits after one byte and after two. Each round must end at the root, since the next one
    // starts with the same cursor.
    for (std::size_t split = 1; split < sequence.size(); ++split) {
        std::vector<int> emitted = walk(sequence.substr(0, split));
        EXPECT_FALSE(cursor.at_root()) << split;
        std::vector<int> rest = walk(sequence.substr(split));
        emitted.insert(emitted.end(), rest.begin(), rest.end());
        EXPECT_EQ(emitted, (std::vector<int>{nothing, nothing, 0xA4})) << split;
        EXPECT_TRUE(cursor.at_root()) << split;
    }
}

}  // namespace
}  // namespace ttyxlat
