// The example map files shipped in examples/: each loads cleanly and gives
// what its comments promise. Expected characters are written here by hand in
// UTF-8 and turned into Latin-1 by iconv, never taken from the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/iconv_reference.h"
#include "tables/map_loader.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

const std::string examples_dir = TTYXLAT_EXAMPLES_DIR;

// A Latin-1 result holds one byte per character, so callers can index it by position and compare
// its size with a count of letters.
std::string latin1_of(const std::string& utf8) { return testing::convert_whole("ISO-8859-1", "UTF-8", utf8); }

// Loads one example into fresh tables; the messages it wrote, if any.
struct loaded_example {
    // Each example gets its own tables, so nothing one map sets can show up in the checks of
    // another.
    translation_tables tables;
    // The cursor outlives a call to typed(), so a dead key left pending by one call would change
    // what the next call gives.
    input_cursor cursor;  // where typed() stands in the trie
    map_load_result result = map_load_result::failed;
    std::string messages;

    explicit loaded_example(const std::string& name) {
        init_tables(tables);
        std::FILE* sink = std::tmpfile();
        // A constructor cannot use a fatal gtest assertion, which returns a value, so the failure
        // is thrown and ends the test.
        if (!sink) throw std::runtime_error("tmpfile");
        const std::string path = examples_dir + "/" + name;
        result = load_map_file(tables, path.c_str(), "/nonexistent", sink);
        // The stream stands at its end after the loader's writes, and C requires repositioning
        // between writing and reading it.
        std::rewind(sink);
        // The int keeps EOF apart from a byte 0xFF, which a char could confuse with it.
        for (int c; (c = std::fgetc(sink)) != EOF;) messages += static_cast<char>(c);
        std::fclose(sink);
    }

    // The shell's bytes as the output table shows them.
    std::string shown(const std::string& bytes) const {
        std::string out;
        // As unsigned char a high byte such as 0xE9 indexes entry 233; a signed char could give a
        // negative index.
        for (unsigned char b : bytes) {
            const table_string& entry = (*tables.output_table)[b];
            // An absent entry leaves the byte as it is, while a present one of length 0 would make
            // it vanish.
            if (entry.present()) out.append(reinterpret_cast<const char*>(entry.bytes), entry.length);
            else out += static_cast<char>(b);
        }
        return out;
    }

    // The bytes the shell gets for `keys` typed one after another.
    std::string typed(const std::string& keys) {
        std::string out;
        for (unsigned char key : keys) {
            // Zero stands for a key that emits nothing yet: with the dead-key map, ' adds nothing
            // and the a after it adds 0xE1. A real NUL could not be told apart here, so samples
            // must not expect one.
            int emitted = step_input(tables, cursor, key) & 0xFF;
            if (emitted != 0) out += static_cast<char>(emitted);
        }
        return out;
    }
};

TEST(example_maps, every_example_loads_without_a_message) {
    for (const char* name : {"trivial.map", "latin1-deadkeys.map", "latin1-ascii.map", "passthrough.map"}) {
        loaded_example example(name);
        EXPECT_EQ(example.result, map_load_result::loaded) << name;
        EXPECT_EQ(example.messages, "") << name;
    }
}

TEST(example_maps, trivial_map_changes_nothing) {
    loaded_example example("trivial.map");
    EXPECT_FALSE(example.tables.input_mapping);
    EXPECT_EQ(example.tables.escape_table, nullptr);
    EXPECT_EQ(example.tables.map_off_char, 0);
    EXPECT_EQ(example.tables.map_on_char, 0);
    for (int b = 0; b < 256; ++b) EXPECT_FALSE((*example.tables.output_table)[b].present()) << b;
}

struct dead_key_case {
    const char* dead_key;
    const char* letters;
    const char* accented;  // UTF-8, one character per letter
};

TEST(example_maps, dead_keys_give_the_latin1_accented_letters) {
    const dead_key_case cases[] = {
        {"'", "AEIOUYCaeiouyc", "ÁÉÍÓÚÝÇáéíóúýç"},
        {"`", "AEIOUaeiou", "ÀÈÌÒÙàèìòù"},
        {"^", "AEIOUaeiou", "ÂÊÎÔÛâêîôû"},
        {"\"", "AEIOUaeiouy", "ÄËÏÖÜäëïöüÿ"},
        {"~", "ANOano", "ÃÑÕãñõ"},
    };
    // One example serves all rows, so each row must leave the cursor where the next can start.
    loaded_example example("latin1-deadkeys.map");
    for (const auto& c : cases) {
        const std::string expected = latin1_of(c.accented);
        const std::string letters = c.letters;
        // Letters and results are paired by index, so the sizes must agree: in the first row
        // letters[7] is a and expected[7] is 0xE1, á.
        ASSERT_EQ(expected.size(), letters.size()) << c.dead_key;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const std::string keys = std::string(c.dead_key) + letters[i];
            EXPECT_EQ(example.typed(keys), expected.substr(i, 1)) << keys;
        }
        EXPECT_EQ(example.typed(std::string(c.dead_key) + " "), c.dead_key) << "dead key and Space";
        // A sequence left unfinished would otherwise spoil the next row's first key.
        EXPECT_TRUE(example.cursor.at_root());
    }
    EXPECT_EQ(example.typed("plain text 123"), "plain text 123");
}

TEST(example_maps, latin1_ascii_map_shows_every_high_byte_as_printable_ascii) {
    loaded_example example("latin1-ascii.map");
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const table_string& entry = (*example.tables.output_table)[b];
        ASSERT_TRUE(entry.present()) << std::hex << b;
        // An empty entry would pass the range check below without testing a single byte.
        EXPECT_GT(entry.length, 0u) << std::hex << b;
        for (std::size_t i = 0; i < entry.length; ++i)
            EXPECT_TRUE(entry.bytes[i] >= 0x20 && entry.bytes[i] <= 0x7E) << std::hex << b;
    }
    EXPECT_EQ(example.shown(latin1_of("Café naïve, Straße Ærø © ½ «x» ±1 ¿no?")),
              "Cafe naive, Strasse AEro (c) 1/2 <<x>> +-1 ?no?");
    // The explicit length 4 keeps the NUL and what follows it; built from the bare literal, both
    // strings would stop after a.
    EXPECT_EQ(example.shown(std::string("a\0b\x7f", 4)), std::string("a\0b\x7f", 4));
}

TEST(example_maps, passthrough_map_sets_the_control_bytes_and_escape_strings) {
    loaded_example example("passthrough.map");
    EXPECT_EQ(example.tables.map_off_char, 0x0E);
    EXPECT_EQ(example.tables.map_on_char, 0x0F);
    ASSERT_NE(example.tables.escape_table, nullptr);
    // The index is the byte that ends the escape sequence, and the entry holds the whole
    // replacement, its ESC ( included. Every other byte must have no entry.
    for (int x = 0; x < 256; ++x) {
        const table_string& entry = (*example.tables.escape_table)[x];
        if (x == 'A' || x == 'K') {
            ASSERT_TRUE(entry.present()) << x;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.bytes), entry.length), "\x1b(B");
        } else {
            EXPECT_FALSE(entry.present()) << x;
        }
    }
}

}  // namespace
}  // namespace ttyxlat
