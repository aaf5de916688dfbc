// The map's tables over a single-byte codeset's: first small maps over a
// hand-made codeset against hand-written expectations, then, for real
// codesets and maps, the overlay against the codeset written into the tables
// first and the map loaded over it.
#include "codeset/codeset_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/single_byte_codeset.h"
#include "support/codeset_in_place.h"
#include "support/iconv_reference.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

namespace fs = std::filesystem;

// A private directory for the map files of one test.
class map_directory {
public:
    map_directory() {
        std::string pattern = (fs::temp_directory_path() / "ttyxlat-overlay-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error(std::strerror(errno));
        path_ = pattern;
    }
    ~map_directory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    map_directory(const map_directory&) = delete;
    map_directory& operator=(const map_directory&) = delete;

    std::string write(const std::string& name, const std::string& text) const {
        const fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// How a case's map is named: none at all, an implied trivial.map (there or
// not), or a map file given by name.
enum class naming { none, implied, given };

struct map_source {
    naming how;
    const char* text;  // the file's lines; null: no file written
};

// init_tables, then the map as load_tables reads it; false when the map did
// not load.
bool load_map(translation_tables& tables, const map_directory& directory, const map_source& map) {
    init_tables(tables);
    std::FILE* messages = std::fopen("/dev/null", "w");
    std::string name;
    map_naming how = map_naming::explicit_name;
    switch (map.how) {
    case naming::none: break;
    case naming::implied:
        name = "trivial.map";
        how = map_naming::implied;
        break;
    case naming::given: name = "my.map"; break;
    }
    if (map.text) directory.write(name, map.text);
    const map_load_result result = load_tables(tables, name.empty() ? nullptr : name.c_str(),
                                               directory.path().c_str(), messages, how);
    std::fclose(messages);
    return result == map_load_result::loaded;
}

// A session's fit: the single-byte part of the rule ignores it.
constexpr map_fit session_fit{.map_file = nullptr, .codeset = "toy", .warn = false, .typed_input = true};

// What the shell's byte b shows as, "<absent>" when it passes unchanged.
std::string shown(const translation_tables& tables, unsigned char b) {
    const table_string& string = (*tables.output_table)[b];
    if (!string.present()) return "<absent>";
    return std::string(reinterpret_cast<const char*>(string.bytes), string.length);
}

// What typing `keys` from the root gives the shell, byte by byte through
// step_input (a broken sequence's held keys are the pipeline's, not seen
// here).
std::string typed(const translation_tables& tables, const std::string& keys) {
    input_cursor cursor;
    std::string sent;
    for (const char key : keys) {
        const int out = step_input(tables, cursor, static_cast<unsigned char>(key));
        if (out != 0) sent += static_cast<char>(out & 0xFF);
    }
    return sent;
}

// A codeset made by hand: 0x01 is À (a letter at a C0 byte), 0x80 é, 0x81
// no character, 0x82 Ж, 0x83 €; the other bytes from 0x80 up convert to
// nothing. Its tables: 129 strings of 5 bytes, and the trie tables under
// C3, D0, E2 and E2 82.
constexpr std::int32_t toy_table_bytes = 129 * 5 + 4 * 4096;

std::shared_ptr<single_byte_codeset> toy_codeset() {
    codeset_probe probe{};
    for (int b = 0; b < 256; ++b) {
        probe.kinds[b] = b < 0x80 ? lone_byte::character : lone_byte::nothing;
        probe.utf8[b][0] = static_cast<unsigned char>(b);
    }
    const auto set = [&probe](unsigned char b, std::initializer_list<unsigned char> utf8) {
        probe.kinds[b] = lone_byte::character;
        std::copy(utf8.begin(), utf8.end(), probe.utf8[b]);
    };
    set(0x01, {0xC3, 0x80});
    set(0x80, {0xC3, 0xA9});
    probe.kinds[0x81] = lone_byte::invalid;
    set(0x82, {0xD0, 0x96});
    set(0x83, {0xE2, 0x82, 0xAC});
    probe.path = codeset_path::single_byte;
    return std::make_shared<single_byte_codeset>(codeset_conversions{}, probe);
}

struct shown_byte {
    unsigned char byte;
    const char* shows;
};

struct typed_keys {
    const char* keys;
    const char* sends;
};

struct overlay_case {
    const char* name;
    map_source map;
    std::vector<shown_byte> shows;
    std::vector<typed_keys> types;
    std::int32_t map_bytes;  // the banner's count for the map alone, init_tables' 2048 included
};

TEST(codeset_overlay, map_lines_over_a_hand_made_codeset) {
    const overlay_case cases[] = {
        {"no_map_trivial_table_under_the_codeset",
         {naming::none, nullptr},
         {{0x01, "\xC3\x80"}, {0x02, "\x02"}, {0, ""}, {'A', "A"}, {0x80, "\xC3\xA9"}, {0x84, "\xEF\xBF\xBD"}},
         {{"\xC3\xA9", "\x80"}, {"\xC3\x80", "\x01"}, {"\x81", "*"}, {"a", "a"}, {"\xE2\x82\xAC", "\x83"}},
         2048 + 256},
        {"implied_map_missing_is_the_trivial_table",
         {naming::implied, nullptr},
         {{0x01, "\xC3\x80"}, {'A', "A"}},
         {{"\xD0\x96", "\x82"}},
         2048 + 256},
        {"implied_map_present_is_a_map",
         {naming::implied, "output\n'A' 'B'\n"},
         {{'A', "B"}, {'C', "<absent>"}, {0x01, "\xC3\x80"}},
         {},
         2048 + 1},
        {"output_lines_over_codeset_bytes",
         {naming::given, "output\n0x80 'E'\n0x01 'a'\n'x' 'y' 'z'\n0x84\n"},
         {{0x80, "E"}, {0x01, "a"}, {'x', "yz"}, {0x84, ""}, {0x82, "\xD0\x96"}, {'A', "<absent>"}},
         {{"\xC3\xA9", "\x80"}},
         2048 + 1 + 1 + 2},
        {"input_line_cuts_a_codeset_branch",
         {naming::given, "input\n0xC3 'c'\n0x81 'n'\n"},
         {{0x80, "\xC3\xA9"}},
         {{"\xC3", "c"}, {"\xC3\xA9", "c\xA9"}, {"\x81", "n"}, {"\xD0\x96", "\x82"}},
         2048},
        {"dead_key_on_a_byte_the_codeset_marked_no_character",
         {naming::given, "input\ndead 0x81\n'a' 'b'\n"},
         {},
         {{"\x81" "a", "b"}, {"\x81", ""}, {"\xC3\xA9", "\x80"}},
         2048 + 4096},
        {"dead_key_on_a_codeset_branch",
         {naming::given, "input\ndead 0xC3\n'e' 'E'\n"},
         {},
         {{"\xC3" "e", "E"}, {"\xC3\xA9", "\xA9"}, {"\xE2\x82\xAC", "\x83"}},
         2048 + 4096},
        {"control_and_esc_lines_leave_the_codeset_alone",
         {naming::given, "control\n+ 0x0E\n- 0x0F\nesc(\n'B' 'x'\n"},
         {{0x80, "\xC3\xA9"}, {'B', "<absent>"}},
         {{"\xC3\xA9", "\x80"}},
         2048 + 4096 + 1},
    };
    const map_directory directory;
    shell_codec codec;
    codec.codeset_given = true;
    codec.single_byte = toy_codeset();
    for (const overlay_case& c : cases) {
        translation_tables tables;
        ASSERT_TRUE(load_map(tables, directory, c.map)) << c.name;
        EXPECT_EQ(tables.table_bytes, c.map_bytes) << c.name;
        overlay_codeset_on_map(tables, codec, session_fit, stderr);
        for (const shown_byte& s : c.shows)
            EXPECT_EQ(shown(tables, s.byte), s.shows) << c.name << " byte " << int{s.byte};
        for (const typed_keys& t : c.types) EXPECT_EQ(typed(tables, t.keys), t.sends) << c.name << " typing " << t.keys;
        EXPECT_EQ(tables.table_bytes, c.map_bytes + toy_table_bytes) << c.name;
    }
}

TEST(codeset_overlay, control_and_esc_lines_stay_the_maps) {
    const map_directory directory;
    shell_codec codec;
    codec.codeset_given = true;
    codec.single_byte = toy_codeset();
    translation_tables tables;
    ASSERT_TRUE(load_map(tables, directory, {naming::given, "control\n+ 0x0E\n- 0x0F\nesc(\n'B' 'x'\n"}));
    overlay_codeset_on_map(tables, codec, session_fit, stderr);
    EXPECT_EQ(tables.map_on_char, 0x0E);
    EXPECT_EQ(tables.map_off_char, 0x0F);
    ASSERT_NE(tables.escape_table, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*tables.escape_table)['B'].bytes)), "x");
    EXPECT_FALSE(tables.input_set_by_map[0xC3]);
}

// The banner's count stops at the largest int32, the codeset's share
// included.
TEST(codeset_overlay, count_stops_at_the_largest_int32) {
    shell_codec codec;
    codec.codeset_given = true;
    codec.single_byte = toy_codeset();
    translation_tables tables;
    init_tables(tables);
    tables.table_bytes = std::numeric_limits<std::int32_t>::max() - 10;
    overlay_codeset_on_map(tables, codec, session_fit, stderr);
    EXPECT_EQ(tables.table_bytes, std::numeric_limits<std::int32_t>::max());
}

// Both tries hold the same paths: at each node the same bytes lead on, and
// every entry that does not lead on sends the same. The out of an entry that
// leads on is never read (step_input, the trie encoder and the input walk
// all look at next first), so it is not compared: a dead key over a codeset
// byte keeps the codeset's out in the old order and the map's in the
// overlay.
void expect_same_trie(const input_table& expected, const input_table& actual, const std::string& path,
                      const std::string& name) {
    for (int b = 0; b < 256; ++b) {
        const input_node& e = expected.entries[b];
        const input_node& a = actual.entries[b];
        const std::string here = path + " " + std::to_string(b);
        ASSERT_EQ(e.next != nullptr, a.next != nullptr) << name << " at" << here;
        if (e.next) expect_same_trie(*e.next, *a.next, here, name);
        else EXPECT_EQ(e.out, a.out) << name << " at" << here;
    }
}

void expect_same_strings(const string_table* expected, const string_table* actual, const std::string& what,
                         const std::string& name) {
    ASSERT_EQ(expected != nullptr, actual != nullptr) << name << " " << what;
    if (!expected) return;
    for (int b = 0; b < 256; ++b) {
        const table_string& e = (*expected)[b];
        const table_string& a = (*actual)[b];
        ASSERT_EQ(e.present(), a.present()) << name << " " << what << " byte " << b;
        if (!e.present()) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.bytes), e.length),
                  std::string(reinterpret_cast<const char*>(a.bytes), a.length))
            << name << " " << what << " byte " << b;
    }
}

// A map that touches the bytes the codesets below use: Cyrillic and Latin
// UTF-8 leads, box drawing's E2, bytes some codesets lack, VISCII's and
// TSCII's letters, with every kind of line.
constexpr const char* busy_map =
    "output\n"
    "0x80 'E'\n0xC1 'a' 'b'\n0x02 '2'\n0xA9\n'x' 'y'\n"
    "input\n"
    "0xD0 'd'\n0xC3 'c'\n'q' 'Q'\n"
    "dead 0xE2\n'a' 0xE4\n'o' 0xF6\n"
    "input\n"
    "dead 0x98\n'e' 0xE9\n"
    "input\n"
    "dead 0xD1\n'i' 0xEF\n"
    "input\n"
    "0xE0 'T'\n0x81 '*'\n"
    "control\n+ 0x0E\n- 0x0F\n"
    "esc(\n'B' 'x'\n'0' 0x80\n";

TEST(codeset_overlay, equals_the_codeset_written_first_and_the_map_over_it) {
    const char* const codesets[] = {"KOI8-R", "CP1251", "VISCII", "TSCII", "ISO-8859-1", "CP437"};
    const struct {
        const char* name;
        map_source map;
    } maps[] = {
        {"no_map", {naming::none, nullptr}},
        {"implied_trivial_map_missing", {naming::implied, nullptr}},
        {"implied_trivial_map_present", {naming::implied, "output\n'A' 'A'\n0x80 0x80\n"}},
        {"busy_map", {naming::given, busy_map}},
    };
    const map_directory directory;
    for (const char* codeset : codesets) {
        if (!testing::iconv_knows(codeset)) continue;
        for (const auto& map : maps) {
            const std::string name = std::string(codeset) + " " + map.name;
            // The old order: the codeset into the tables, then the map over it.
            translation_tables in_place;
            shell_codec in_place_codec;
            init_tables(in_place);
            ASSERT_EQ(testing::build_codeset_in_place(in_place, in_place_codec, codeset, stderr), 0) << name;
            std::FILE* messages = std::fopen("/dev/null", "w");
            const bool trivial_file = map.map.how == naming::implied;
            std::string file;
            if (map.map.text) file = directory.write(trivial_file ? "trivial.map" : "my.map", map.map.text);
            const char* map_name = map.map.how == naming::none ? nullptr : trivial_file ? "trivial.map" : "my.map";
            ASSERT_EQ(load_tables(in_place, map_name, directory.path().c_str(), messages,
                                  trivial_file ? map_naming::implied : map_naming::explicit_name),
                      map_load_result::loaded)
                << name;
            std::fclose(messages);

            // The map alone, then the overlay.
            translation_tables overlaid;
            shell_codec codec;
            ASSERT_EQ(build_shell_codec(codec, codeset, stderr), 0) << name;
            ASSERT_NE(codec.single_byte, nullptr) << name;
            ASSERT_TRUE(load_map(overlaid, directory, map.map)) << name;
            overlay_codeset_on_map(overlaid, codec, session_fit, stderr);
            if (!file.empty()) fs::remove(file);

            expect_same_strings(in_place.output_table, overlaid.output_table, "output", name);
            expect_same_strings(in_place.escape_table, overlaid.escape_table, "esc(", name);
            expect_same_trie(in_place.root_input_table, overlaid.root_input_table, "", name);
            EXPECT_EQ(in_place.input_set_by_map, overlaid.input_set_by_map) << name;
            EXPECT_EQ(in_place.input_mapping, overlaid.input_mapping) << name;
            EXPECT_EQ(in_place.dead_key, overlaid.dead_key) << name;
            EXPECT_EQ(in_place.map_on_char, overlaid.map_on_char) << name;
            EXPECT_EQ(in_place.map_off_char, overlaid.map_off_char) << name;
            EXPECT_EQ(in_place.table_bytes, overlaid.table_bytes) << name;
        }
    }
}

}  // namespace
}  // namespace ttyxlat
