#include "input/input_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/every_split.h"
#include "support/recording_sink.h"
#include "input/trie_encoder.h"

namespace ttyxlat {
namespace {

using testing::bytes_of;
using testing::recording_sink;

const std::string nul(1, '\0');
const std::string bell = "\a";
const std::string click = "\x1b[M";  // the start of an X10 mouse report

// The root identity, plus what a map file and codeset tables would add:
//   dead key '^': ^e gives 0xEA, ^ Space gives '^'; dead keys 0xB4 and
//   0xC5: a gives 0xE1;
//   'H' has an out value with bits above the low byte, 'Z' one whose low
//   byte is 0 (a NUL), 'Q' is mapped to nothing;
//   0xC2 is mapped to 'A' by the map file's input section;
//   UTF-8: C3 A9 gives 0xE9, E2 82 AC gives 0xA4.
std::unique_ptr<translation_tables> make_tables() {
    auto tables = std::make_unique<translation_tables>();
    init_tables(*tables);
    input_table* dead = tables->new_input_table();
    (*dead)['e'].out = 0xEA;
    (*dead)[' '].out = '^';
    tables->root_input_table['^'].next = dead;
    tables->input_set_by_map['^'] = true;

    // Dead keys on bytes from 0x80 up: 0xB4 begins no UTF-8 character, 0xC5
    // would begin one.
    for (unsigned char key : {0xB4, 0xC5}) {
        input_table* high = tables->new_input_table();
        (*high)['a'].out = 0xE1;
        tables->root_input_table[key].next = high;
        tables->input_set_by_map[key] = true;
    }

    tables->root_input_table['H'].out = 0x1000 | 'h';
    tables->root_input_table['Z'].out = 0x100;
    tables->root_input_table['Q'].out = 0;
    tables->root_input_table[0xC2].out = 'A';
    tables->input_set_by_map[0xC2] = true;

    input_table* after_c3 = tables->new_input_table();
    (*after_c3)[0xA9].out = 0xE9;
    tables->root_input_table[0xC3].next = after_c3;

    input_table* after_e2 = tables->new_input_table();
    input_table* after_e2_82 = tables->new_input_table();
    (*after_e2_82)[0xAC].out = 0xA4;
    (*after_e2)[0x82].next = after_e2_82;
    tables->root_input_table[0xE2].next = after_e2;
    return tables;
}

enum class mode {
    map_only,  // no -u: bytes walk the trie one by one
    codeset,   // -u: UTF-8 characters are assembled and looked up whole
};

struct walk_case {
    const char* name;
    mode walk;
    std::string typed;
    std::string to_shell;
    int bells;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const walk_case& c, std::ostream* out) { *out << c.name; }

const std::vector<walk_case> walk_cases = {
    {"identity", mode::map_only, "abc\x7f\x80\xff", "abc\x7f\x80\xff", 0},
    {"nul_reaches_the_shell", mode::map_only, "a" + nul + "b", "a" + nul + "b", 0},
    {"only_low_byte_of_out", mode::map_only, "H", "h", 0},
    {"low_byte_zero_is_a_nul", mode::map_only, "aZb", "a" + nul + "b", 0},
    {"key_mapped_to_nothing", mode::map_only, "aQb", "ab", 0},
    {"dead_key_sequence", mode::map_only, "x^ey", "x\xEAy", 0},
    {"dead_key_then_space_as_mapped", mode::map_only, "^ x", "^x", 0},
    {"dead_key_then_enter", mode::map_only, "echo ^\r", "echo ^\r", 0},
    {"dead_key_then_unmapped_letter", mode::map_only, "^xa", "^xa", 0},
    {"dead_key_then_digit_in_a_word", mode::map_only, "don^1t", "don^1t", 0},
    {"dead_key_then_nul", mode::map_only, "^" + nul, "^" + nul, 0},
    {"dead_key_twice", mode::map_only, "^^e", "^\xEA", 0},
    {"dead_key_then_mapped_key", mode::map_only, "^Hx", "^hx", 0},
    {"dead_key_then_key_mapped_to_nothing", mode::map_only, "^Qx", "^x", 0},
    {"broken_sequence_sent_as_typed", mode::map_only, "\xE2\x82" "ab", "\xE2\x82" "ab", 0},
    {"high_dead_key_broken", mode::map_only, "\xB4x\xC5\r", "\xB4x\xC5\r", 0},
    {"broken_lead_begins_again", mode::map_only, "\xC3\xC3\xA9", "\xC3\xE9", 0},
    {"prefix_at_end_emits_nothing", mode::map_only, "a\xC3", "a", 0},
    {"mapped_high_byte", mode::map_only, "\xC2", "A", 0},
    {"mouse_report_passes", mode::map_only, click + " \xC2\xC3" "\xC2", click + " \xC2\xC3" "A", 0},
    {"mouse_report_bytes_may_be_esc_bracket_m", mode::map_only, click + click + "\xC2",
     click + click + "A", 0},
    {"mouse_report_after_esc_esc", mode::map_only, "\x1b" + click + "!\xC3\xC3!",
     "\x1b" + click + "!\xC3\xC3!", 0},
    {"no_report_without_m", mode::map_only, "\x1b[A\xC2\x1b\xC2[M\xC2", "\x1b[AA\x1b" "A[MA", 0},
    {"mouse_report_inside_dead_key_sequence", mode::map_only, "^" + click + "\xC3\xC3\xC3" "e",
     "^" + click + "\xC3\xC3\xC3" "e", 0},

    {"character_of_the_codeset", mode::codeset, "\xC3\xA9!\xE2\x82\xAC", "\xE9!\xA4", 0},
    {"nul_under_codeset", mode::codeset, nul, nul, 0},
    {"two_byte_character_refused", mode::codeset, "\xC3\xA8x", "x", 1},
    {"three_byte_character_refused", mode::codeset, "a\xE6\x97\xA5" "b", "ab", 1},
    {"four_byte_character_refused", mode::codeset, "\xF0\x9F\x98\x80", "", 1},
    {"prefix_of_a_known_sequence_refused", mode::codeset, "\xE2\x82\xAD", "", 1},
    {"one_bell_each", mode::codeset, "\xE6\x97\xA5\xE6\x97\xA5\xC3\xA9", "\xE9", 2},
    {"incomplete_then_letter", mode::codeset, "\xC3x", "x", 0},
    {"incomplete_three_byte_then_letter", mode::codeset, "\xE2\x82x", "x", 0},
    {"incomplete_then_new_character", mode::codeset, "\xC3\xC3\xA9", "\xE9", 0},
    {"incomplete_at_end", mode::codeset, "a\xE2\x82", "a", 0},
    {"stray_continuation_byte", mode::codeset, "\xA9" "a", "\xA9" "a", 0},
    {"bytes_that_begin_no_character", mode::codeset, "\xC0\xC1\xF5\xFF", "\xC0\xC1\xF5\xFF", 0},
    {"overlong_form_is_not_a_character", mode::codeset, "\xE0\x80\xBF", "\x80\xBF", 0},
    {"surrogate_is_not_a_character", mode::codeset, "\xED\xA0\x80", "\xA0\x80", 0},
    {"mapped_byte_kept_out_of_characters", mode::codeset, "\xC2\xA9", "A\xA9", 0},
    {"mapped_byte_ends_a_character", mode::codeset, "\xE2\xC2" "b", "Ab", 0},
    {"character_after_dead_key", mode::codeset, "^\xC3\xA9", "^\xE9", 0},
    {"refused_character_after_dead_key", mode::codeset, "^\xE6\x97\xA5x", "^x", 1},
    {"dead_key_then_enter_under_codeset", mode::codeset, "^\r", "^\r", 0},
    {"high_dead_keys_under_codeset", mode::codeset, "\xB4" "a\xC5" "a", "\xE1\xE1", 0},
    // A held byte that begins no character goes as typed; a held lead byte
    // is an incomplete character, dropped as a typed one is.
    {"held_bytes_as_typed_under_codeset", mode::codeset, "\xB4x\xC5x", "\xB4xx", 0},
    {"dead_key_under_codeset", mode::codeset, "^e^x", "\xEA^x", 0},
    {"mouse_report_under_codeset", mode::codeset, click + " \xC2\xC3" "\xC3\xA9",
     click + " \xC2\xC3" "\xE9", 0},
    {"mouse_report_with_continuation_bytes", mode::codeset, click + "\xA9\xE2\x82" "\xC3\xA9",
     click + "\xA9\xE2\x82" "\xE9", 0},
};

struct walk_result {
    std::string to_shell;
    std::string to_user;
    int shell_writes = 0;
};

// Feeds the typed bytes in the given reads and returns everything written.
walk_result walk_in_reads(const walk_case& c, const std::vector<std::string>& reads) {
    auto tables = make_tables();
    trie_encoder encoder(*tables);
    input_pipeline pipeline;
    if (c.walk == mode::codeset) pipeline.encoder = &encoder;
    auto staging = std::make_unique<staging_area>();
    recording_sink shell;
    recording_sink user;
    for (const std::string& read : reads) {
        EXPECT_TRUE(translate_input(pipeline, *tables, bytes_of(read), static_cast<int>(read.size()), *staging,
                                    shell, user));
        EXPECT_EQ(staging->staged, 0);
    }
    return {shell.all(), user.all(), static_cast<int>(shell.writes.size())};
}

class translate_input_test : public ::testing::TestWithParam<walk_case> {};

void expect_result(const walk_case& c, const walk_result& result) {
    EXPECT_EQ(result.to_shell, c.to_shell);
    EXPECT_EQ(result.to_user, std::string(static_cast<std::size_t>(c.bells), '\a'));
}

TEST_P(translate_input_test, one_block) {
    const walk_result result = walk_in_reads(GetParam(), {GetParam().typed});
    expect_result(GetParam(), result);
    // What a read gives the shell goes in one write.
    EXPECT_EQ(result.shell_writes, GetParam().to_shell.empty() ? 0 : 1);
}

TEST_P(translate_input_test, every_split_into_two_blocks) {
    const walk_case& c = GetParam();
    testing::for_every_split_in_two(
        c.typed, [&](const std::vector<std::string>& reads) { expect_result(c, walk_in_reads(c, reads)); });
}

TEST_P(translate_input_test, one_byte_per_block) {
    const walk_case& c = GetParam();
    expect_result(c, walk_in_reads(c, testing::one_byte_per_read(c.typed)));
}

INSTANTIATE_TEST_SUITE_P(cases, translate_input_test, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pieces of the program, as the relay sets them up.
struct walk_fixture {
    std::unique_ptr<translation_tables> tables = make_tables();
    trie_encoder encoder{*tables};
    input_pipeline pipeline;
    std::unique_ptr<staging_area> staging = std::make_unique<staging_area>();
    recording_sink shell;
    recording_sink user;

    bool translate(const std::string& typed) {
        return translate_input(pipeline, *tables, bytes_of(typed), static_cast<int>(typed.size()),
                               *staging, shell, user);
    }
};

TEST(translate_input_flush, a_full_read_is_written_as_32767_then_1) {
    walk_fixture walk;
    std::string typed(relay_buffer_size, '\0');
    for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = static_cast<char>('a' + i % 26);

    ASSERT_TRUE(walk.translate(typed));

    ASSERT_EQ(walk.shell.writes.size(), 2u);
    EXPECT_EQ(walk.shell.writes[0].size(), 32767u);
    EXPECT_EQ(walk.shell.writes[1].size(), 1u);
    EXPECT_EQ(walk.shell.all(), typed);
    EXPECT_EQ(walk.staging->staged, 0);
}

TEST(translate_input_flush, nothing_emitted_writes_nothing) {
    walk_fixture walk;
    walk.pipeline.encoder = &walk.encoder;
    ASSERT_TRUE(walk.translate("^\xC3"));
    EXPECT_EQ(walk.shell.attempts, 0);
    EXPECT_EQ(walk.user.attempts, 0);
}

TEST(translate_input_flush, bells_follow_the_shell_bytes_in_one_write) {
    walk_fixture walk;
    walk.pipeline.encoder = &walk.encoder;
    std::string typed;
    for (int i = 0; i < 100; ++i) typed += "\xE6\x97\xA5" "a";

    ASSERT_TRUE(walk.translate(typed));

    EXPECT_EQ(walk.shell.writes, std::vector<std::string>{std::string(100, 'a')});
    EXPECT_EQ(walk.user.all(), std::string(100, '\a'));
}

TEST(translate_input_flush, failed_write_ends_at_once) {
    walk_fixture walk;
    walk.shell.first_failing_write = 0;
    std::string typed(40000, 'a');

    EXPECT_FALSE(walk.translate(typed));
    EXPECT_EQ(walk.shell.attempts, 1);  // the mid-read flush; nothing after it
    EXPECT_EQ(walk.staging->staged, 0);

    walk_fixture at_end;
    at_end.shell.first_failing_write = 0;
    EXPECT_FALSE(at_end.translate("ab"));
    EXPECT_EQ(at_end.staging->staged, 0);
}

TEST(translate_input_flush, failed_bell_ends_too) {
    walk_fixture walk;
    walk.pipeline.encoder = &walk.encoder;
    walk.user.first_failing_write = 0;
    EXPECT_FALSE(walk.translate("a\xE6\x97\xA5"));
    EXPECT_EQ(walk.shell.all(), "a");
}

// The end of typed input that ends for good: the keys of an unfinished
// sequence still reach the shell, after everything before them.
TEST(finish_input, sends_what_the_walk_still_holds) {
    struct finish_case {
        const char* name;
        bool codeset;
        std::string typed;
        std::string to_shell;  // after the read and the end together
        bool sent_at_end;      // the end itself writes to the shell
    };
    const finish_case cases[] = {
        {"dead_key_last", false, "don^", "don^", true},
        {"dead_key_last_under_codeset", true, "don^", "don^", true},
        {"high_dead_key_last_under_codeset", true, "caf\xB4", "caf\xB4", true},
        {"nothing_held", false, "done", "done", false},
        // A lead byte alone is no character: dropped, as when typed alone.
        {"incomplete_character_last", true, "ab\xC3", "ab", false},
    };
    for (const finish_case& c : cases) {
        SCOPED_TRACE(c.name);
        walk_fixture walk;
        if (c.codeset) walk.pipeline.encoder = &walk.encoder;
        ASSERT_TRUE(walk.translate(c.typed));
        const std::size_t writes_before_end = walk.shell.writes.size();
        ASSERT_TRUE(finish_input(walk.pipeline, *walk.staging, walk.shell, walk.user));
        EXPECT_EQ(walk.shell.all(), c.to_shell);
        EXPECT_EQ(walk.staging->staged, 0);
        EXPECT_EQ(walk.shell.writes.size(), writes_before_end + (c.sent_at_end ? 1 : 0));
        // Ended once, the walk holds nothing more.
        ASSERT_TRUE(finish_input(walk.pipeline, *walk.staging, walk.shell, walk.user));
        EXPECT_EQ(walk.shell.all(), c.to_shell);
    }
}

// An encoder for a codeset whose characters take several bytes: the seam
// through which such a converter takes the characters assembled.
class doubling_encoder final : public character_encoder {
public:
    int encode(const typed_character& character, unsigned char* out) override {
        if (character.bytes[0] == 0xE6) return 0;
        for (int i = 0; i < character.length; ++i) out[2 * i] = out[2 * i + 1] = character.bytes[i];
        return 2 * character.length;
    }
};

TEST(translate_input_encoder, takes_each_complete_character_and_may_refuse_it) {
    walk_fixture walk;
    doubling_encoder doubling;
    walk.pipeline.encoder = &doubling;
    ASSERT_TRUE(walk.translate("a\xC3"));
    ASSERT_TRUE(walk.translate("\xA8\xE6\x97\xA5" "b\xF0\x9F\x98\x80"));
    EXPECT_EQ(walk.shell.all(), "a\xC3\xC3\xA8\xA8" "b\xF0\xF0\x9F\x9F\x98\x98\x80\x80");
    EXPECT_EQ(walk.user.all(), bell);
}

// An encoder that gives its most for every character.
class widest_encoder final : public character_encoder {
public:
    int encode(const typed_character&, unsigned char* out) override {
        for (int i = 0; i < max_encoded_character; ++i) out[i] = 'w';
        return max_encoded_character;
    }
};

// The relay reads no more typed bytes than typed_bytes_fitting allows, into
// a queue of that room: the worst each kind of pipeline can make of them,
// three bytes of a character carried over from the read before included,
// must fit.
TEST(typed_bytes_fitting, the_worst_a_read_can_become_fits_the_room) {
    constexpr std::size_t room = 2 * relay_buffer_size;
    widest_encoder widest;
    struct row {
        const char* name;
        character_encoder* encoder;  // null: the trie's own encoder
        bool codeset;
    };
    for (const row& r : {row{"no codeset", nullptr, false}, row{"single-byte codeset", nullptr, true},
                         row{"widest encoder", &widest, true}}) {
        SCOPED_TRACE(r.name);
        walk_fixture walk;
        if (r.codeset) walk.pipeline.encoder = r.encoder ? r.encoder : &walk.encoder;
        const std::size_t allowed =
            std::min<std::size_t>(relay_buffer_size, typed_bytes_fitting(walk.pipeline, room));
        EXPECT_GE(allowed, r.encoder ? 4096u : static_cast<std::size_t>(relay_buffer_size));
        if (r.codeset) {
            ASSERT_TRUE(walk.translate("\xF0\x9F\x98"));  // carried over
        }
        std::string typed;
        while (typed.size() + 2 <= allowed) typed += r.encoder ? "\xC3\xA9" : "ab";
        typed.resize(allowed, '\x80');
        typed[0] = '\x80';  // completes the carried character
        ASSERT_TRUE(walk.translate(typed));
        EXPECT_LE(walk.shell.all().size(), room);
    }
}

TEST(look_up_character, needs_the_whole_sequence_to_end_where_a_byte_is_emitted) {
    auto tables = make_tables();
    const auto look_up = [&](std::initializer_list<unsigned char> bytes) {
        typed_character character;
        for (unsigned char b : bytes) character.bytes[character.length++] = b;
        return look_up_character(*tables, character);
    };
    EXPECT_EQ(look_up({0xC3, 0xA9}), 0xE9);
    EXPECT_EQ(look_up({0xE2, 0x82, 0xAC}), 0xA4);
    EXPECT_EQ(look_up({0xC3, 0xA8}), 0);        // no entry
    EXPECT_EQ(look_up({0xE2, 0x82, 0xAD}), 0);  // no entry at the end
    EXPECT_EQ(look_up({0xE2, 0x81, 0xAC}), 0);  // leaves the trie halfway
    EXPECT_EQ(look_up({0xE4, 0xB8, 0xAD}), 0);  // the lead has no child table
    tables->root_input_table[0xC4].next = tables->new_input_table();
    (*tables->root_input_table[0xC4].next)[0x80].next = tables->new_input_table();
    EXPECT_EQ(look_up({0xC4, 0x80}), 0);  // a prefix of a longer sequence
}

}  // namespace
}  // namespace ttyxlat
