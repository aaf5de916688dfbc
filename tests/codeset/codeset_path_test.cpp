// Which path a codeset takes, decided from this machine's iconv alone, and
// what the multi-byte path builds.
#include "codeset/codeset_path.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codeset/codeset_build.h"
#include "codeset/codeset_list.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "support/iconv_reference.h"

namespace ttyxlat {
namespace {

using testing::codeset_build;
using testing::iconv_knows;
using testing::read_all;

// A table of codeset names, each with the path it must take, drives two parameterized tests: one
// probes iconv's conversion to UTF-8 directly, the other runs the whole build and checks its
// result, messages, codec and table count. The tests after them open chosen codesets and look
// inside what was built: ISO-2022 designations and shifts, cells of the multi-byte tables, and the
// warning about map lines that have no effect. A codeset this machine's iconv does not know is
// skipped rather than failed, so how much is checked varies with the machine.
struct path_case {
    const char* codeset;
    codeset_path path;
    // A refused row must give one: the build test appends it to a std::string, which cannot take a
    // null pointer.
    const char* reason = nullptr;  // refused: how the line ends
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in path_case's namespace.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const path_case& c, std::ostream* out) { *out << c.codeset; }

// One byte is less than a code unit of UTF-16 or UTF-32, so 0x00 alone is incomplete in each of
// them. UTF-7 has its own text in the table because the byte differs: 0x2b is '+', which opens a
// base64 run. The messages are compared whole, so the space that ends the first literal counts.
constexpr const char* waits_0x00 =
    "keeps a shift state or is not byte-oriented (byte 0x00 alone is an incomplete character): its text "
    "cannot share a stream with terminal control sequences";
// Used for more than EBCDIC: CP856 and IBM943 are refused with the same words, because their
// control bytes differ from ASCII's too.
constexpr const char* ebcdic = "its control bytes are not ASCII's";
constexpr const char* so_si = "shifts with SO/SI";

// A codeset can fail on more than one count, and its row pins the one that is reported: IBM037's
// printable bytes differ from ASCII's as well, yet its line names the control bytes. A hex number
// in a reason is a byte where the set departs from ASCII, such as 0x23, a pound sign in BS_4730,
// or 0x5c, a yen sign in JIS_C6220-1969-RO.
const path_case path_cases[] = {
    {"ISO-8859-1", codeset_path::single_byte}, {"KOI8-R", codeset_path::single_byte},
    {"CP1252", codeset_path::single_byte},     {"CP1251", codeset_path::single_byte},
    {"VISCII", codeset_path::single_byte},     {"TSCII", codeset_path::single_byte},
    {"CP1258", codeset_path::single_byte},     {"TCVN5712-1", codeset_path::single_byte},
    {"EUC-JP", codeset_path::multi_byte},      {"SHIFT_JIS", codeset_path::multi_byte},
    {"CP932", codeset_path::multi_byte},       {"GBK", codeset_path::multi_byte},
    {"GB18030", codeset_path::multi_byte},     {"BIG5", codeset_path::multi_byte},
    {"EUC-KR", codeset_path::multi_byte},      {"UTF-8", codeset_path::multi_byte},
    {"ISO-2022-JP", codeset_path::stateful},   {"ISO-2022-JP-2", codeset_path::stateful},
    {"ISO-2022-JP-3", codeset_path::stateful}, {"ISO-2022-KR", codeset_path::stateful},
    {"ISO-2022-CN", codeset_path::stateful},   {"ISO-2022-CN-EXT", codeset_path::stateful},
    {"UTF-7", codeset_path::refused,
     "keeps a shift state or is not byte-oriented (byte 0x2b alone is an incomplete character): its text "
     "cannot share a stream with terminal control sequences"},
    {"UTF-16", codeset_path::refused, waits_0x00},
    {"UTF-32", codeset_path::refused, waits_0x00},
    {"UTF-16LE", codeset_path::refused, waits_0x00},
    // EBCDIC: LF, ESC and the rest are other bytes.
    {"IBM037", codeset_path::refused, ebcdic},
    {"IBM1047", codeset_path::refused, ebcdic},
    // PC code pages that swap SUB and DEL with picture characters.
    {"CP856", codeset_path::refused, ebcdic},
    // The EBCDIC double-byte family: each byte alone converts.
    {"IBM930", codeset_path::refused, so_si},
    {"IBM933", codeset_path::refused, so_si},
    {"IBM1390", codeset_path::refused, so_si},
    // The ISO 646 national sets and their kin.
    {"ISO646-DE", codeset_path::refused,
     "its printable bytes are not ASCII's (0x40), and terminal sequences are made of them"},
    {"BS_4730", codeset_path::refused,
     "its printable bytes are not ASCII's (0x23), and terminal sequences are made of them"},
    {"KOI-7", codeset_path::refused,
     "its printable bytes are not ASCII's (0x24), and terminal sequences are made of them"},
    {"JIS_C6220-1969-RO", codeset_path::refused,
     "its printable bytes are not ASCII's (0x5c), and terminal sequences are made of them"},
    {"CP864", codeset_path::refused,
     "its printable bytes are not ASCII's (0x25), and terminal sequences are made of them"},
    // Multi-byte, with SUB swapped.
    {"IBM943", codeset_path::refused, ebcdic},
    {"CSA_T500", codeset_path::refused,
     "is multi-byte but not ASCII-compatible (byte 0x23 does not stand for itself): its text cannot share a "
     "stream with terminal control sequences"},
};

class codeset_path_test : public ::testing::TestWithParam<path_case> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the two tests below need no check
        // of their own.
        if (!iconv_knows(GetParam().codeset))
            GTEST_SKIP() << "iconv on this machine does not know " << GetParam().codeset;
    }
};

TEST_P(codeset_path_test, decided_from_iconv) {
    const path_case& c = GetParam();
    iconv_converter codeset_to_utf8;
    // The target comes first and the source second, as with iconv_open. The assertion ends the
    // test here, since the probe needs an open converter.
    ASSERT_TRUE(codeset_to_utf8.open("UTF8", c.codeset));
    const codeset_probe probe = probe_codeset(codeset_to_utf8);
    EXPECT_EQ(probe.path, c.path);
}

TEST_P(codeset_path_test, build_follows_the_path) {
    const path_case& c = GetParam();
    codeset_build build(c.codeset);
    switch (c.path) {
    case codeset_path::single_byte:
        EXPECT_EQ(build.result, 0);
        EXPECT_EQ(build.messages, "");
        EXPECT_EQ(build.codec.multi_byte, nullptr);
        break;
    // The braces give `fresh` a scope of its own; without them the later case labels would jump
    // over its initialization, which C++ rejects.
    case codeset_path::multi_byte: {
        EXPECT_EQ(build.result, 0);
        EXPECT_EQ(build.messages, "");
        ASSERT_NE(build.codec.multi_byte, nullptr);
        // The per-byte tables are left as init_tables made them; the banner
        // counts the converter's tables on top.
        EXPECT_EQ(build.tables.table_bytes, 2048 + build.codec.multi_byte->table_bytes());
        // A second set of tables straight from init_tables supplies the expected root entries, so
        // the test holds no copy of their values.
        translation_tables fresh;
        init_tables(fresh);
        for (int b = 0; b < 256; ++b) {
            EXPECT_FALSE((*build.tables.output_table)[b].present()) << b;
            EXPECT_EQ(build.tables.root_input_table.entries[b].out, fresh.root_input_table.entries[b].out) << b;
            EXPECT_EQ(build.tables.root_input_table.entries[b].next, nullptr) << b;
        }
        // The std::string makes this a comparison of text; two char pointers would compare
        // addresses.
        EXPECT_EQ(build.codec.multi_byte->is_utf8(), std::string(c.codeset) == "UTF-8");
        break;
    }
    case codeset_path::stateful:
        EXPECT_EQ(build.result, 0);
        EXPECT_EQ(build.messages, "");
        EXPECT_EQ(build.codec.multi_byte, nullptr);
        ASSERT_NE(build.codec.iso2022, nullptr);
        EXPECT_EQ(build.tables.table_bytes, 2048 + build.codec.iso2022->table_bytes());
        break;
    case codeset_path::refused:
        EXPECT_EQ(build.result, 1);
        EXPECT_EQ(build.codec.multi_byte, nullptr);
        // A refusal adds nothing to the count that init_tables starts with.
        EXPECT_EQ(build.tables.table_bytes, 2048);
        // One line that names the codeset and says why, as the list does.
        EXPECT_EQ(build.messages, std::string("ttyxlat: Codeset ") + c.codeset + " refused: " + c.reason + "\n");
        // The same words without the program's prefix and the newline: for IBM930, "IBM930
        // refused: shifts with SO/SI".
        EXPECT_EQ(codeset_line(c.codeset), std::string(c.codeset) + " refused: " + c.reason);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(codesets, codeset_path_test, ::testing::ValuesIn(path_cases),
                         [](const auto& info) {
                             std::string name = info.param.codeset;
                             // GoogleTest does not accept '-' in a test name, so ISO-2022-JP
                             // becomes ISO_2022_JP. Two rows whose names differ only in '-'
                             // against '_' would collide.
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

// What iconv says each codeset of the family defines: its designations, and
// whether SO and SI are its shifts.
TEST(codeset_path, iso2022_designations_asked_of_iconv) {
    struct expectation {
        const char* codeset;
        std::vector<std::string> defined;      // designations it must define
        std::vector<std::string> not_defined;  // and some it must not
        bool locking_shifts;
        bool keeps_designations;  // G1..G3 announced once (a header)
    };
    const expectation cases[] = {
        {"ISO-2022-JP", {"\x1b$B", "\x1b(J", "\x1b(B"}, {"\x1b$)C", "\x1b.A", "\x1b(0"}, false, false},
        {"ISO-2022-JP-2", {"\x1b$(D", "\x1b.A", "\x1b$A", "\x1b$(C"}, {"\x1b$)C"}, false, false},
        {"ISO-2022-JP-3", {"\x1b(I", "\x1b$(Q", "\x1b$(P"}, {"\x1b$)A"}, false, false},
        {"ISO-2022-KR", {"\x1b$)C"}, {"\x1b(B", "\x1b$B"}, true, true},
        {"ISO-2022-CN", {"\x1b$)A", "\x1b$)G", "\x1b$*H"}, {"\x1b(B", "\x1b$+I"}, true, false},
        {"ISO-2022-CN-EXT", {"\x1b$)A", "\x1b$)E", "\x1b$+I"}, {"\x1b(B"}, true, false},
    };
    for (const expectation& c : cases) {
        // Moves on instead of skipping the test, so one unknown name does not stop the checks of
        // the others.
        if (!iconv_knows(c.codeset)) continue;
        codeset_build build(c.codeset);
        ASSERT_NE(build.codec.iso2022, nullptr) << c.codeset;
        const iso2022_codeset& codeset = *build.codec.iso2022;
        auto defined = [&](const std::string& sequence) {
            // The result indexes `designations` and is negative when nothing matches, so the sign
            // is tested before the lookup. Comparing the entry's bytes with the whole sequence
            // keeps a match on some other entry from counting.
            const int index = match_designation(codeset, reinterpret_cast<const unsigned char*>(sequence.data()),
                                                static_cast<int>(sequence.size()));
            return index >= 0 && designations[index].bytes == sequence;
        };
        for (const std::string& sequence : c.defined) EXPECT_TRUE(defined(sequence)) << c.codeset << sequence;
        for (const std::string& sequence : c.not_defined) EXPECT_FALSE(defined(sequence)) << c.codeset << sequence;
        EXPECT_EQ(codeset.has_locking_shifts(), c.locking_shifts) << c.codeset;
        EXPECT_EQ(codeset.keeps_designations(), c.keeps_designations) << c.codeset;
    }
}

TEST(codeset_path, pair_cells_of_euc_jp) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    codeset_build build("EUC-JP");
    ASSERT_NE(build.codec.multi_byte, nullptr);
    const multibyte_codeset& codeset = *build.codec.multi_byte;
    EXPECT_EQ(codeset.kind(0xA4), lone_byte::lead);
    EXPECT_EQ(codeset.kind(0x8F), lone_byte::lead);  // three-byte JIS X 0212
    EXPECT_EQ(codeset.kind(0xFF), lone_byte::invalid);
    // あ is A4 A2.
    const utf8_cell& a = codeset.pair(0xA4, 0xA2);
    // Exactly three bytes are taken, so the check does not depend on what follows them in the
    // cell.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes), 3), "\xE3\x81\x82");
    // The first byte of a cell can hold a mark instead of text. 'A' is 0x41, below the range of
    // EUC second bytes, so the pair is invalid; 8F B0 is the start of a three-byte character, so
    // its cell says that more is needed.
    EXPECT_EQ(codeset.pair(0xA4, 'A').bytes[0], cell_invalid);
    EXPECT_EQ(codeset.pair(0x8F, 0xB0).bytes[0], cell_longer);
}

TEST(codeset_path, shift_jis_half_width_katakana_are_single_bytes) {
    if (!iconv_knows("SHIFT_JIS")) GTEST_SKIP() << "no SHIFT_JIS";
    codeset_build build("SHIFT_JIS");
    ASSERT_NE(build.codec.multi_byte, nullptr);
    EXPECT_EQ(build.codec.multi_byte->kind(0xB1), lone_byte::character);
    const utf8_cell& ka = build.codec.multi_byte->lone(0xB1);
    // EF BD B1 is U+FF71. It comes from the table of lone bytes, while 0x81 below has to wait for
    // a second byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ka.bytes), 3), "\xEF\xBD\xB1");
    EXPECT_EQ(build.codec.multi_byte->kind(0x81), lone_byte::lead);
}

TEST(codeset_path, map_file_lines_that_cannot_apply_are_named_once) {
    if (!iconv_knows("EUC-JP")) GTEST_SKIP() << "no EUC-JP";
    struct warn_case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(translation_tables&);
        bool warned;
    };
    const warn_case cases[] = {
        {"control and esc( only", [](translation_tables& t) {
             // These stand for what control and esc( lines leave in the tables, which still
             // applies to a multi-byte codeset and so must give no warning.
             t.map_off_char = 0x0E;
             t.escape_table = t.new_string_table();
         }, false},
        {"an output line", [](translation_tables& t) {
             unsigned char tilde = 'T';
             (*t.output_table)['~'] = t.new_string(&tilde, 1);
         }, true},
        {"an input line", [](translation_tables& t) {
             t.input_mapping = true;
             t.root_input_table['~'].out = '@';
         }, true},
        {"a dead key", [](translation_tables& t) {
             // A dead key shows in two places: its byte in dead_key, and a further input table
             // under that byte's root entry.
             t.dead_key = 0xB4;
             t.root_input_table[0xB4].next = t.new_input_table();
         }, true},
    };
    for (const warn_case& c : cases) {
        // Built anew for each case, so one case's change cannot set off the warning in the next.
        codeset_build build("EUC-JP");
        c.change(build.tables);
        std::FILE* stream = std::tmpfile();
        // The stream's whole text is compared below, so a repeated line would fail as surely as a
        // missing one.
        warn_unused_map_lines(build.tables, "my.map", "EUC-JP", stream);
        const std::string text = read_all(stream);
        std::fclose(stream);
        if (c.warned)
            EXPECT_EQ(text,
                      "ttyxlat: my.map: input, dead and output lines do not apply to the multi-byte codeset "
                      "EUC-JP; only its control and esc( lines are used\n")
                << c.what;
        else
            EXPECT_EQ(text, "") << c.what;
    }
}

}  // namespace
}  // namespace ttyxlat
