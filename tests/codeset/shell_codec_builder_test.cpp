// The codeset tables against this machine's iconv: output strings, the UTF-8
// trie, the byte count, and the iconv calls themselves (through a spy that
// forwards to the real functions).
#include "codeset/shell_codec_builder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codeset/codeset_build.h"
#include "support/iconv_reference.h"

namespace {

// What the code under test asked of iconv since the last clear().
struct iconv_spy {
    std::vector<std::pair<std::string, std::string>> opens;  // {to, from}
    std::vector<iconv_t> opened;
    std::vector<iconv_t> conversions;  // the descriptor of each converting call
    int resets = 0;                    // calls with no input
    // Conversions that followed another with no reset or flush between.
    int conversions_after_conversion = 0;
    bool last_call_converted = false;
    std::vector<iconv_t> closes;
    bool refuse_from_utf8 = false;     // makes iconv_open(codeset, "UTF8") fail

    void clear() { *this = iconv_spy{}; }
};

iconv_spy spy;

template <typename function>
function next_definition(const char* name) {
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    static const auto real = next_definition<iconv_t (*)(const char*, const char*)>("iconv_open");
    spy.opens.emplace_back(to, from);
    if (spy.refuse_from_utf8 && std::strcmp(from, "UTF8") == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    iconv_t descriptor = real(to, from);
    if (descriptor != reinterpret_cast<iconv_t>(-1)) spy.opened.push_back(descriptor);
    return descriptor;
}

extern "C" size_t iconv(iconv_t descriptor, char** input, size_t* input_left, char** output,
                        size_t* output_left) {
    static const auto real =
        next_definition<size_t (*)(iconv_t, char**, size_t*, char**, size_t*)>("iconv");
    if (input == nullptr || *input == nullptr) {
        ++spy.resets;
        spy.last_call_converted = false;
    } else {
        spy.conversions.push_back(descriptor);
        if (spy.last_call_converted) ++spy.conversions_after_conversion;
        spy.last_call_converted = true;
    }
    return real(descriptor, input, input_left, output, output_left);
}

extern "C" int iconv_close(iconv_t descriptor) {
    static const auto real = next_definition<int (*)(iconv_t)>("iconv_close");
    spy.closes.push_back(descriptor);
    return real(descriptor);
}

namespace ttyxlat {
namespace {

using bytes = std::vector<unsigned char>;
using testing::iconv_knows;

constexpr int asterisk = 0x2A;
const bytes replacement_character = {0xEF, 0xBF, 0xBD};

bytes output_of(const translation_tables& tables, unsigned char b) {
    const table_string& entry = (*tables.output_table)[b];
    bytes result(entry.length);
    std::copy_n(entry.bytes, entry.length, result.begin());
    return result;
}

// What step_input gives for each byte, typed one after another; every case
// must leave the walk back at the root.
std::vector<int> typed(const translation_tables& tables, const bytes& keys) {
    input_cursor cursor;
    std::vector<int> results;
    for (unsigned char key : keys) results.push_back(step_input(tables, cursor, key));
    EXPECT_TRUE(cursor.at_root());
    return results;
}

std::vector<int> root_leads(const translation_tables& tables) {
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b) {
        if (tables.root_input_table.entries[b].next) leads.push_back(b);
    }
    return leads;
}

// The build, with the spy's record cleared just before it: the spy holds
// the build's own iconv calls.
struct codeset_build : testing::codeset_build {
    explicit codeset_build(const char* codeset) : testing::codeset_build(codeset, [] { spy.clear(); }) {}
};

// The tables as init_tables leaves them.
void expect_untouched(const translation_tables& tables) {
    EXPECT_EQ(tables.table_bytes, 2048);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(tables.root_input_table.entries[b].next, nullptr) << b;
        EXPECT_EQ(tables.root_input_table.entries[b].out, b == 0 ? typed_nul_out : b) << b;
        EXPECT_FALSE((*tables.output_table)[b].present()) << b;
    }
}

struct codeset_case {
    const char* codeset;
    std::int32_t added_bytes;   // 640 for the strings, 4096 per child table
    std::vector<int> leads;     // root entries that end up with a child table
    std::map<int, bytes> samples;
    std::vector<int> undefined; // bytes iconv refuses: shown as U+FFFD
    // Bytes whose typed sequence does not give the byte back, and what the
    // last step gives instead.
    std::map<int, int> typed_instead;
};

void PrintTo(const codeset_case& c, std::ostream* out) { *out << c.codeset; }

const codeset_case codeset_cases[] = {
    {"ISO-8859-1", 640 + 2 * 4096, {0xC2, 0xC3},
     {{0x80, {0xC2, 0x80}}, {0xE9, {0xC3, 0xA9}}, {0xFF, {0xC3, 0xBF}}}, {}, {}},
    // The bytes glibc leaves undefined are all continuation values, so no
    // later lead byte reuses their root entries.
    {"CP1252", 640 + 9 * 4096, {0xC2, 0xC3, 0xC5, 0xC6, 0xCB, 0xE2},
     {{0x80, {0xE2, 0x82, 0xAC}}, {0x83, {0xC6, 0x92}}, {0x99, {0xE2, 0x84, 0xA2}}},
     {0x81, 0x8D, 0x8F, 0x90, 0x9D}, {}},
    // 128 characters share 11 child tables: E2 alone holds six second levels.
    {"KOI8-R", 640 + 11 * 4096, {0xC2, 0xC3, 0xD0, 0xD1, 0xE2},
     {{0x80, {0xE2, 0x94, 0x80}}, {0x81, {0xE2, 0x94, 0x82}}, {0x9A, {0xC2, 0xA0}},
      {0xA3, {0xD1, 0x91}}, {0xC1, {0xD0, 0xB0}}},
     {}, {}},
    // Byte C3 is undefined and also the lead of A-grave..A-circumflex (C0..C2):
    // its failure drops their child table, and C4 hangs a second one there.
    {"ISO-8859-3", 640 + 6 * 4096, {0xC2, 0xC3, 0xC4, 0xC5, 0xCB},
     {{0xC2, {0xC3, 0x82}}, {0xC4, {0xC3, 0x84}}, {0xC6, {0xC4, 0x88}}},
     {0xA5, 0xAE, 0xBE, 0xC3, 0xD0, 0xE3, 0xF0},
     // Their second byte breaks the new table's sequence and is walked again
     // from the root alone.
     {{0xC0, 0x80}, {0xC1, 0x81}, {0xC2, 0x82}}},
    // Four pairs of bytes name the same character: typing it sends the higher.
    {"CP1046", 640 + 12 * 4096, {0xC2, 0xC3, 0xD8, 0xD9, 0xE2, 0xEF},
     {{0x80, {0xEF, 0xBA, 0x88}}, {0xA3, {0xEF, 0xBA, 0x88}}},
     {0xFF},
     {{0x80, 0xA3}, {0xA1, 0xDC}, {0xA2, 0xDD}, {0xA5, 0xDE}}},
    // Some bytes are punctuation below 0x80: typing ')' sends A4.
    {"ARMSCII-8", 640 + 6 * 4096, {0xC2, 0xD4, 0xD5, 0xD6, 0xE2},
     {{0xA2, {0xD6, 0x87}}, {0xA4, {0x29}}, {0xA5, {0x28}}},
     {0xA1, 0xFF}, {}},
};

class shell_codec_builder_test : public ::testing::TestWithParam<codeset_case> {
protected:
    void SetUp() override {
        if (!iconv_knows(GetParam().codeset)) {
            GTEST_SKIP() << "iconv on this machine does not know " << GetParam().codeset;
        }
    }
};

TEST_P(shell_codec_builder_test, builds_strings_trie_and_byte_count) {
    const codeset_case& c = GetParam();
    codeset_build build(c.codeset);
    ASSERT_EQ(build.result, 0);
    EXPECT_EQ(build.messages, "");
    EXPECT_EQ(build.tables.table_bytes, 2048 + c.added_bytes);
    EXPECT_EQ(root_leads(build.tables), c.leads);

    for (const auto& [b, utf8] : c.samples) {
        EXPECT_EQ(output_of(build.tables, b), utf8) << std::hex << b;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const bool undefined = std::ranges::count(c.undefined, b) > 0;
        EXPECT_TRUE((*build.tables.output_table)[b].present()) << std::hex << b;
        EXPECT_EQ(output_of(build.tables, b) == replacement_character, undefined) << std::hex << b;
    }
    // Bytes 0x00..0x7F are not converted.
    for (int b = 0; b < 0x80; ++b) EXPECT_FALSE((*build.tables.output_table)[b].present()) << b;

    // An undefined byte typed alone shows as an asterisk, unless a higher
    // byte's sequence has since hung a child table on its root entry.
    for (int b : c.undefined) {
        const input_node& node = build.tables.root_input_table.entries[b];
        EXPECT_EQ(node.out, asterisk) << std::hex << b;
        EXPECT_EQ(node.next != nullptr, std::ranges::count(c.leads, b) > 0) << std::hex << b;
    }
}

TEST_P(shell_codec_builder_test, typing_each_character_sends_its_byte) {
    const codeset_case& c = GetParam();
    codeset_build build(c.codeset);
    ASSERT_EQ(build.result, 0);
    for (int b = 0x80; b <= 0xFF; ++b) {
        const bytes utf8 = output_of(build.tables, b);
        if (std::ranges::count(c.undefined, b) > 0) continue;
        std::vector<int> expected(utf8.size(), 0);
        const auto instead = c.typed_instead.find(b);
        expected.back() = instead == c.typed_instead.end() ? b : instead->second;
        EXPECT_EQ(typed(build.tables, utf8), expected) << std::hex << b;
    }
}

INSTANTIATE_TEST_SUITE_P(codesets, shell_codec_builder_test, ::testing::ValuesIn(codeset_cases),
                         [](const auto& info) {
                             std::string name = info.param.codeset;
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST(shell_codec_builder, koi8_r_box_drawing_characters_share_their_child_tables) {
    if (!iconv_knows("KOI8-R")) GTEST_SKIP() << "no KOI8-R";
    codeset_build build("KOI8-R");
    ASSERT_EQ(build.result, 0);
    // E2 94 80 and E2 94 82: one table under E2, one under E2 94.
    const input_table* second = build.tables.root_input_table[0xE2].next;
    ASSERT_NE(second, nullptr);
    const input_table* third = (*second)[0x94].next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ((*third)[0x80].out, 0x80);
    EXPECT_EQ((*third)[0x82].out, 0x81);
    EXPECT_EQ((*third)[0x80].next, nullptr);
    // Intermediate nodes keep the out they started with.
    EXPECT_EQ(build.tables.root_input_table[0xE2].out, 0xE2);
    EXPECT_EQ((*second)[0x94].out, 0);
}

TEST(shell_codec_builder, iso_8859_1_typed_sequences) {
    struct sequence_case {
        const char* what;
        bytes keys;
        std::vector<int> sent;
    };
    const sequence_case cases[] = {
        {"e-acute", {0xC3, 0xA9}, {0, 0xE9}},
        {"C3 then a letter: C3 is dropped, the letter walked from the root",
         {0xC3, 'a', 'b'}, {0, 'a', 'b'}},
        {"a character outside the codeset whose lead has no child table",
         {0xE4, 0xB8, 0xAD}, {0xE4, 0xB8, 0xAD}},
        {"a continuation byte typed alone", {0xA9}, {0xA9}},
        {"ASCII is untouched", {'x', 0x7F}, {'x', 0x7F}},
    };
    codeset_build build("ISO-8859-1");
    ASSERT_EQ(build.result, 0);
    for (const sequence_case& c : cases) {
        EXPECT_EQ(typed(build.tables, c.keys), c.sent) << c.what;
    }
}

TEST(shell_codec_builder, iso_8859_1_banner_count_with_trivial_table) {
    codeset_build build("ISO-8859-1");
    ASSERT_EQ(build.result, 0);
    ASSERT_EQ(build.tables.table_bytes, 2048 + 640 + 8192);
    ASSERT_EQ(load_tables(build.tables, nullptr, "/nonexistent", stderr), map_load_result::loaded);
    EXPECT_EQ(build.tables.table_bytes, 2048 + 640 + 8192 + 256);
    // The trivial table covers 0..127 only and keeps the codeset strings.
    EXPECT_EQ(output_of(build.tables, 'A'), bytes{'A'});
    EXPECT_EQ(output_of(build.tables, 0xE9), (bytes{0xC3, 0xA9}));
}

TEST(shell_codec_builder, undefined_byte_shows_as_replacement_character_and_is_not_typed) {
    // CP1251 leaves 0x98 undefined: the shell's 0x98 shows as U+FFFD, in the
    // same 5-byte buffer (the counts are checked above). U+FFFD is
    // not entered into the trie: no sequence from EF leads to 0x98.
    if (!iconv_knows("CP1251")) GTEST_SKIP() << "no CP1251";
    codeset_build build("CP1251");
    ASSERT_EQ(build.result, 0);
    EXPECT_EQ(output_of(build.tables, 0x98), replacement_character);
    EXPECT_EQ(build.tables.root_input_table[0x98].out, asterisk);
    EXPECT_EQ(build.tables.root_input_table[0xEF].next, nullptr);
}

TEST(shell_codec_builder, byte_standing_for_several_characters_shows_them_all) {
    if (!iconv_knows("TSCII")) GTEST_SKIP() << "no TSCII";
    codeset_build build("TSCII");
    ASSERT_EQ(build.result, 0);
    EXPECT_EQ(output_of(build.tables, 0x81), (bytes{0xE0, 0xAF, 0xA7}));
    // 0xCC is KA and the vowel sign U; 0x82 four code points, twelve bytes.
    EXPECT_EQ(output_of(build.tables, 0xCC), (bytes{0xE0, 0xAE, 0x95, 0xE0, 0xAF, 0x81}));
    EXPECT_EQ(output_of(build.tables, 0x82),
              (bytes{0xE0, 0xAE, 0xB8, 0xE0, 0xAF, 0x8D, 0xE0, 0xAE, 0xB0, 0xE0, 0xAF, 0x80}));
    // Typed, each of its letters that is a byte of its own is that byte, in
    // the trie: 0xE0, which stands for two letters, leaves the lead of their
    // UTF-8 alone.
    EXPECT_EQ(typed(build.tables, {0xE0, 0xAE, 0x95}), (std::vector<int>{0, 0, 0xB8}));
    EXPECT_EQ(typed(build.tables, {0xE0, 0xAF, 0x81}), (std::vector<int>{0, 0, 0xA4}));
}

TEST(shell_codec_builder, letters_at_control_bytes_are_translated_and_controls_stay) {
    if (!iconv_knows("VISCII")) GTEST_SKIP() << "no VISCII";
    codeset_build build("VISCII");
    ASSERT_EQ(build.result, 0);
    ASSERT_EQ(load_tables(build.tables, nullptr, nullptr, stderr), map_load_result::loaded);
    // The six capitals: Ẳ Ẵ Ẫ Ỷ Ỹ Ỵ.
    const std::pair<unsigned char, bytes> letters[] = {
        {0x02, {0xE1, 0xBA, 0xB2}}, {0x05, {0xE1, 0xBA, 0xB4}}, {0x06, {0xE1, 0xBA, 0xAA}},
        {0x14, {0xE1, 0xBB, 0xB6}}, {0x19, {0xE1, 0xBB, 0xB8}}, {0x1E, {0xE1, 0xBB, 0xB4}},
    };
    for (const auto& [byte, utf8] : letters) {
        EXPECT_EQ(output_of(build.tables, byte), utf8) << int{byte};
        bytes keys = utf8;
        EXPECT_EQ(typed(build.tables, keys).back(), byte) << int{byte};
        // Ctrl-B and the rest still reach the shell as themselves.
        EXPECT_EQ(typed(build.tables, {byte}), (std::vector<int>{byte})) << int{byte};
    }
    for (const unsigned char control : {0x07, 0x0A, 0x0D, 0x1B})
        EXPECT_EQ(output_of(build.tables, control), (bytes{control})) << int{control};
}

// How the build uses iconv, seen through the spy.

TEST(shell_codec_builder, without_a_codeset_nothing_is_done) {
    codeset_build build(nullptr);
    EXPECT_EQ(build.result, 0);
    EXPECT_EQ(build.messages, "");
    EXPECT_TRUE(spy.opens.empty());
    EXPECT_TRUE(spy.conversions.empty());
    EXPECT_EQ(spy.resets, 0);
    EXPECT_TRUE(spy.closes.empty());
    expect_untouched(build.tables);
}

TEST(shell_codec_builder, one_conversion_per_byte_each_from_the_initial_state) {
    for (const char* codeset : {"ISO-8859-1", "CP1252", "CP1255"}) {  // CP1252: with failed calls
        if (!iconv_knows(codeset)) continue;
        std::vector<iconv_t> opened;
        std::vector<iconv_t> closed_while_building;
        {
            codeset_build build(codeset);
            ASSERT_EQ(build.result, 0) << codeset;
            // The codeset name goes through as typed; the UTF-8 side is "UTF8".
            using names = std::pair<std::string, std::string>;
            EXPECT_EQ(spy.opens, (std::vector<names>{{"UTF8", codeset}, {codeset, "UTF8"}}));
            ASSERT_EQ(spy.opened.size(), 2u) << codeset;
            opened = spy.opened;
            // The 256 conversions that decide the path build the tables too,
            // with the two SO, pair, SI texts that look for a shift state:
            // none follows them, and each starts from a reset (and ends with
            // a flush), so no byte gets what a converter held from the last.
            EXPECT_EQ(spy.conversions, std::vector<iconv_t>(256 + 2, opened[0])) << codeset;
            EXPECT_EQ(spy.conversions_after_conversion, 0) << codeset;
            // The conversion to the codeset stays open for typed characters.
            closed_while_building = spy.closes;
        }
        EXPECT_EQ(closed_while_building, std::vector<iconv_t>{opened[0]}) << codeset;
        EXPECT_EQ(spy.closes, opened) << codeset;
    }
}

std::string unknown_codeset_line(const std::string& codeset) {
    return "ttyxlat: Unknown codeset " + codeset + ": `ttyxlat --list-codesets` or `iconv -l` lists the known ones\n";
}

TEST(shell_codec_builder, codeset_iconv_does_not_know_is_refused) {
    codeset_build build("NO-SUCH-CODESET-9");
    EXPECT_EQ(build.result, 1);
    EXPECT_EQ(build.messages, unknown_codeset_line("NO-SUCH-CODESET-9"));
    EXPECT_EQ(spy.opens.size(), 1u);  // the second is not tried
    EXPECT_TRUE(spy.conversions.empty());
    expect_untouched(build.tables);
}

TEST(shell_codec_builder, codeset_known_one_way_only_is_refused) {
    spy.clear();
    translation_tables tables;
    shell_codec codec;
    init_tables(tables);
    spy.refuse_from_utf8 = true;
    std::FILE* stream = std::tmpfile();
    const int result = testing::build_codeset_in_place(tables, codec, "ISO-8859-1", stream);
    spy.refuse_from_utf8 = false;
    std::rewind(stream);
    char text[128];
    const std::size_t length = std::fread(text, 1, sizeof text, stream);
    std::fclose(stream);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(text, length), unknown_codeset_line("ISO-8859-1"));
    EXPECT_EQ(spy.opens.size(), 2u);
    EXPECT_TRUE(spy.conversions.empty());
    // The descriptor that did open is closed again.
    EXPECT_EQ(spy.closes, spy.opened);
    expect_untouched(tables);
}

TEST(shell_codec_builder, open_codeset_results) {
    {
        spy.clear();
        codeset_conversions opened;
        ASSERT_EQ(open_codeset(opened, "ISO-8859-1"), 0);
        EXPECT_TRUE(opened.codeset_to_utf8.is_open());
        EXPECT_TRUE(opened.utf8_to_codeset.is_open());
    }
    // Both closed with their owner.
    std::vector<iconv_t> closes = spy.closes, opened = spy.opened;
    std::sort(closes.begin(), closes.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(closes, opened);

    codeset_conversions refused;
    errno = 0;
    EXPECT_EQ(open_codeset(refused, "NO-SUCH-CODESET-9"), 1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(refused.codeset_to_utf8.is_open());
    EXPECT_FALSE(refused.utf8_to_codeset.is_open());

    // Refused the second way: the first is closed again, and errno still
    // says why the second failed.
    spy.clear();
    spy.refuse_from_utf8 = true;
    codeset_conversions one_way;
    errno = 0;
    EXPECT_EQ(open_codeset(one_way, "ISO-8859-1"), 1);
    spy.refuse_from_utf8 = false;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(one_way.codeset_to_utf8.is_open());
    EXPECT_FALSE(one_way.utf8_to_codeset.is_open());
    EXPECT_EQ(spy.closes, spy.opened);
}

}  // namespace
}  // namespace ttyxlat
