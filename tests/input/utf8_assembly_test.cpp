/*
 * Feeds byte strings to assemble_utf8 and checks what it decides about each byte and which
 * characters come out whole. Each row of the table holds the input and the expected marks and
 * characters; assemble() replays the input through one state and records both. The same rows run
 * as a single read, cut in two, and one byte per read, and the expectation never changes, because
 * where a read ends must not affect the result.
 */
#include "input/utf8_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/every_split.h"

namespace ttyxlat {
namespace {

struct assembly_case {
    const char* name;
    std::string typed;
    // One mark per typed byte: 's' goes on as a single byte, 'h' is held,
    // 'c' completes a character.
    std::string marks;
    // The characters completed, one after another.
    std::string characters;
    std::string kept_out = "";  // bytes a map file maps
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const assembly_case& c, std::ostream* out) { *out << c.name; }

// Marks are never revised: bytes held for a character that then breaks keep their 'h' and add
// nothing to the characters. In "surrogate", ED is held, A0 cannot follow it and goes on alone, 80
// then continues nothing, while ED 9F BF completes U+D7FF, the last character before the
// surrogates: "hsshhc".
const std::vector<assembly_case> assembly_cases = {
    {"ascii", "a\x7f", "ss", ""},
    {"two_bytes", "\xC3\xA9", "hc", "\xC3\xA9"},
    {"three_bytes", "\xE2\x82\xAC", "hhc", "\xE2\x82\xAC"},
    {"four_bytes", "\xF0\x9F\x98\x80", "hhhc", "\xF0\x9F\x98\x80"},
    {"lowest_and_highest_of_each_length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     "hchchhchhchhhchhhc", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"stray_continuation_bytes", "\x80\xBF", "ss", ""},
    {"bytes_that_begin_nothing", "\xC0\xC1\xF5\xF8\xFE\xFF", "ssssss", ""},
    {"letter_breaks_a_character", "\xE2\x82x", "hhs", ""},
    {"lead_breaks_a_character", "\xC3\xC3\xA9", "hhc", "\xC3\xA9"},
    {"continuation_after_a_whole_character", "\xC3\xA9\xA9", "hcs", "\xC3\xA9"},
    {"overlong_three_bytes", "\xE0\x9F\xBF", "hss", ""},
    {"surrogate", "\xED\xA0\x80\xED\x9F\xBF", "hsshhc", "\xED\x9F\xBF"},
    {"overlong_four_bytes", "\xF0\x8F", "hs", ""},
    {"above_u10ffff", "\xF4\x90", "hs", ""},
    {"kept_out_byte_goes_alone", "\xC2\xA9", "ss", "", "\xC2"},
    {"kept_out_byte_breaks_a_character", "\xE2\xC2\x82", "hss", "", "\xC2"},
    {"kept_out_continuation_breaks_too", "\xC3\xA9\xC3\xA8", "hchs", "\xC3\xA9", "\xA8"},
};

struct assembled {
    std::string marks;
    std::string characters;
};

// The typed bytes in the given reads, with one state throughout: the state
// is all that carries over from one read to the next.
assembled assemble(const assembly_case& c, const std::vector<std::string>& reads) {
    utf8_assembly_state state;
    assembled result;
    for (const std::string& read : reads) {
        for (const char byte : read) {
            // Plain char may be signed, which would make bytes from 0x80 up negative.
            const auto b = static_cast<unsigned char>(byte);
            // Looked up for each byte wherever it stands: with A8 kept out, C3 A9 still completes,
            // but in C3 A8 the second byte goes alone, giving "hchs".
            const bool kept_out = c.kept_out.find(static_cast<char>(b)) != std::string::npos;
            switch (assemble_utf8(state, b, kept_out)) {
            case utf8_assembly_result::single_byte: result.marks += 's'; break;
            case utf8_assembly_result::incomplete: result.marks += 'h'; break;
            case utf8_assembly_result::character_complete:
                result.marks += 'c';
                // Copied out at once, since the next byte goes into this same state.
                result.characters.append(reinterpret_cast<const char*>(state.character.bytes),
                                         static_cast<std::size_t>(state.character.length));
                break;
            }
        }
    }
    return result;
}

class utf8_assembly_test : public ::testing::TestWithParam<assembly_case> {};

// Marks show when a character completes, characters show with which bytes; neither alone would
// catch a mistake in the other.
void expect_assembled(const assembly_case& c, const assembled& result) {
    EXPECT_EQ(result.marks, c.marks);
    EXPECT_EQ(result.characters, c.characters);
}

TEST_P(utf8_assembly_test, one_read) { expect_assembled(GetParam(), assemble(GetParam(), {GetParam().typed})); }

TEST_P(utf8_assembly_test, every_split_into_two_reads) {
    const assembly_case& c = GetParam();
    testing::for_every_split_in_two(c.typed, [&](const std::vector<std::string>& reads) {
        expect_assembled(c, assemble(c, reads));
    });
}

TEST_P(utf8_assembly_test, one_byte_per_read) {
    expect_assembled(GetParam(), assemble(GetParam(), testing::one_byte_per_read(GetParam().typed)));
}

INSTANTIATE_TEST_SUITE_P(cases, utf8_assembly_test, ::testing::ValuesIn(assembly_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat
