/*
 * Checks how the text of a map file becomes translation tables, from a single value token through
 * a section keyword to whole files. The whole-file tests write a map into a temporary directory,
 * load it and compare the outcome as text: describe() turns the tables into lines that show their
 * differences from freshly initialised ones, and the loader's messages are caught in memory.
 * Tables and messages gather over the loads of one test, so a test that loads more than once
 * checks in between or uses tables of its own. The last group covers where a name is looked up: as
 * given first, then, for a relative name, in the configuration directory.
 */
#include "tables/map_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ttyxlat {
namespace {

namespace fs = std::filesystem;

// Warnings name the map file as "MAP", which the tests replace by its path.
std::string warning_at(int line, const std::string& text) {
    return "ttyxlat: MAP:" + std::to_string(line) + ": " + text + "\n";
}
std::string multibyte_at(int line) {
    return warning_at(line, "Warning: multibyte sequences in 'input' section are not supported");
}
std::string missing_value_at(int line) { return warning_at(line, "Warning: value missing in 'input' section"); }
std::string too_long_at(int line) { return warning_at(line, "line longer than 99 bytes, the rest is ignored"); }
std::string nul_at(int line) { return warning_at(line, "NUL byte in line, the rest is ignored"); }

// ---------------------------------------------------------------- tokens

struct token_case {
    std::string text;
    int value;
    int next;  // offset of the next token in `text`, or -1 for none
};

// GoogleTest finds this operator through the namespace of its argument, so it has to stay in the
// namespace of the struct. PrintToString escapes control bytes, which keeps a failure message
// readable.
std::ostream& operator<<(std::ostream& out, const token_case& c) {
    return out << ::testing::PrintToString(c.text);
}

class parse_value_cases : public ::testing::TestWithParam<token_case> {};

TEST_P(parse_value_cases, reads_the_value_and_finds_the_next_token) {
    const token_case& c = GetParam();
    // 0xAA is 170, a value no case expects, so a parse that left `out` unwritten would fail even
    // where 0 is expected.
    unsigned char out = 0xAA;
    const char* next = parse_value(c.text.c_str(), out);
    EXPECT_EQ(out, c.value);
    if (c.next < 0) {
        EXPECT_EQ(next, nullptr);
    } else {
        ASSERT_NE(next, nullptr);
        // The result points into the buffer of `c.text`, which does not change during the test, so
        // the difference is an offset: for "12abc 3" the next token is at 6.
        EXPECT_EQ(next - c.text.c_str(), c.next);
    }
}

// In a quoted token the byte after the opening apostrophe is the value, and the token closes at
// the first apostrophe from that byte on. So ''' gives 39 with the next token at offset 2: its
// second apostrophe is both value and close. After a backslash, digits are read as a number by the
// rules for bare ones (\65 is 65, \065 is octal 53), a letter stands for itself, so \n is 110, and
// # gives 0 and hides the rest.
INSTANTIATE_TEST_SUITE_P(character_tokens, parse_value_cases, ::testing::Values(
    token_case{"'a'", 97, -1},
    token_case{"'a'\n", 97, -1},
    token_case{"'ab'", 97, -1},             // closes at the first apostrophe after the opening one
    token_case{"''", 39, -1},
    token_case{"'''", 39, 2},
    token_case{"' '", 32, -1},
    token_case{"'5'", 53, -1},
    token_case{"'\n", 10, -1},              // an apostrophe alone at the end of a line
    token_case{"'", 0, -1},                 // ... of a last line without a newline
    token_case{"'a", 97, -1},               // no closing apostrophe
    token_case{"'a' b", 97, 4},
    token_case{"'a'b", 97, 3},
    token_case{"'a''b'", 97, 3},
    token_case{"'a'\xA0", 97, 3},           // 0xA0 is not white space
    token_case{"'\\65'", 65, -1},
    token_case{"'\\065'", 53, -1},
    token_case{"'\\012'", 10, -1},
    token_case{"'\\0x41'", 65, -1},
    token_case{"'\\n'", 110, -1},
    token_case{"'\\''", 39, -1},
    token_case{"'\\'' 7", 39, 5},
    token_case{"'\\#' 65", 0, -1},
    token_case{"'\\65' 66", 65, 6},
    token_case{"'\\65'x 66", 65, 7},        // read again: runs to white space
    token_case{"'\\", 0, -1},
    token_case{"'\\\n", 10, -1}));

// A number keeps its low eight bits however many digits it has: 300 is 256 + 44 and gives 44, and
// 0777 is 511 and gives 255. Negative ones wrap the same way: 0-7 gives 249. Reading stops at the
// first character that is no digit of the base, which makes 09 give 0 and 12abc give 12, yet the
// token itself runs on to the next white space.
INSTANTIATE_TEST_SUITE_P(numbers, parse_value_cases, ::testing::Values(
    token_case{"65", 65, -1},
    token_case{"12abc 3", 12, 6},
    token_case{"300", 44, -1},
    token_case{"123456789012345678901234567890", 210, -1},
    token_case{"99999999999999999999999999999999", 255, -1},
    token_case{"065", 53, -1},
    token_case{"0777", 255, -1},
    token_case{"09", 0, -1},
    token_case{"01234567012345670123456701234567", 119, -1},
    token_case{"0", 0, -1},
    token_case{"0 65", 0, 2},
    token_case{"0x41", 65, -1},
    token_case{"0xff", 255, -1},
    token_case{"0xFF", 255, -1},
    token_case{"0x41'", 65, -1},
    token_case{"0x123456789abcdef0123456789abcdef", 239, -1},
    token_case{"0X41", 0, -1},              // only a lower-case x makes a hexadecimal number
    token_case{"0x", 0, -1},
    token_case{"0x 41", 0, 3},              // the token ends at the space
    token_case{"0xg", 0, -1},
    // Hexadecimal and octal are read as scanf reads them: a sign, and for
    // hexadecimal a prefix of its own, are taken.
    token_case{"0x-1", 255, -1},
    token_case{"0x+41", 65, -1},
    token_case{"0x0x41", 65, -1},
    token_case{"0x0X41", 65, -1},
    token_case{"0x0xg", 0, -1},             // a prefix with no digit after it is the number 0
    token_case{"0x-", 0, -1},
    token_case{"0-1", 255, -1},
    token_case{"0+7", 7, -1},
    token_case{"0-7", 249, -1},
    token_case{"0-400", 0, -1},             // -256
    token_case{"'\\0x-1'", 255, -1}));

// A token that is neither a number nor quoted gives its first byte, and the rest up to white space
// is skipped: abc is 97, and -5 is 45, the minus sign. A # gives 0 and hides what follows, so
// there is no next token.
INSTANTIATE_TEST_SUITE_P(other_tokens, parse_value_cases, ::testing::Values(
    token_case{"A", 65, -1},
    token_case{"abc", 97, -1},
    token_case{"-5", 45, -1},
    token_case{"#", 0, -1},
    token_case{"# 65", 0, -1},
    token_case{"#65", 0, -1},
    token_case{"\xE9", 0xE9, -1},
    token_case{"\xE9 65", 0xE9, 2},
    token_case{"65\xA0 66", 65, 4},         // 0xA0 is part of the token
    token_case{"65 \t\v\f\r 66", 65, 8},
    token_case{"65 \r\n", 65, -1},
    token_case{"", 0, -1}));

// -------------------------------------------------------------- keywords

struct keyword_case {
    std::string line;
    // 0 when the line starts with no keyword.
    int bit;
};

std::ostream& operator<<(std::ostream& out, const keyword_case& c) {
    return out << ::testing::PrintToString(c.line);
}

class section_of_cases : public ::testing::TestWithParam<keyword_case> {};

TEST_P(section_of_cases, names_the_section_bit) {
    EXPECT_EQ(section_of(GetParam().line.c_str()), GetParam().bit);
}

// A keyword is matched as a prefix of the line, so longer words count too: "inputs" gives the bit
// of input and "deadly" that of dead.
INSTANTIATE_TEST_SUITE_P(keywords, section_of_cases, ::testing::Values(
    keyword_case{"input\n", 1}, keyword_case{"output\n", 2}, keyword_case{"dead\n", 4},
    keyword_case{"compose\n", 8}, keyword_case{"bell\n", 16}, keyword_case{"control\n", 32},
    keyword_case{"esc(\n", 64}, keyword_case{"inputs", 1}, keyword_case{"output other text", 2},
    keyword_case{"deadly", 4}, keyword_case{"dead'a'", 4}, keyword_case{"esc(B", 64},
    keyword_case{"controlled", 32}));

// The match is case-sensitive and starts at the very first byte, so a leading space or # is enough
// to prevent it. The parenthesis belongs to the keyword esc( and cannot be left out.
INSTANTIATE_TEST_SUITE_P(near_misses, section_of_cases, ::testing::Values(
    keyword_case{"", 0}, keyword_case{"Input", 0}, keyword_case{" input", 0},
    keyword_case{"inpu", 0}, keyword_case{"outpu\n", 0}, keyword_case{"dea d", 0},
    keyword_case{"compos", 0}, keyword_case{"bel", 0}, keyword_case{"contro", 0},
    keyword_case{"esc", 0}, keyword_case{"esc[", 0}, keyword_case{"ESC(", 0},
    keyword_case{"#input", 0}));

// ------------------------------------------------------------ map files

// Every entry that differs from freshly initialised tables, one per line,
// byte values in decimal.
std::string describe_bytes(const table_string& entry) {
    // An entry that is present but empty comes out as [], which keeps it apart from an absent one,
    // left out by describe().
    std::string text = "[";
    for (std::size_t i = 0; i < entry.length; ++i) {
        if (i) text += ' ';
        text += std::to_string(entry.bytes[i]);
    }
    return text + "]";
}

std::string describe_child(const input_table& table) {
    std::string text = "{";
    bool first = true;
    for (int b = 0; b < 256; ++b) {
        const input_node& node = table.entries[b];
        // Child entries start with no child and output 0, while root entries start as their own
        // byte. A child line whose value is 0 therefore does not show.
        if (!node.next && node.out == 0) continue;
        text += (first ? "" : ", ") + std::to_string(b) + " = " + std::to_string(node.out);
        if (node.next) text += " -> " + describe_child(*node.next);
        first = false;
    }
    return text + "}";
}

// The order of the parts is fixed here and not taken from the map, so an expected text lists
// map_on before the output entries even when the map had the output section first.
std::string describe(const translation_tables& tables) {
    std::string text;
    if (tables.input_mapping) text += "input_mapping\n";
    // In this byte and the two below, 0 counts as not set and is left out.
    if (tables.dead_key) text += "dead_key " + std::to_string(tables.dead_key) + "\n";
    if (tables.map_on_char) text += "map_on " + std::to_string(tables.map_on_char) + "\n";
    if (tables.map_off_char) text += "map_off " + std::to_string(tables.map_off_char) + "\n";
    for (int b = 0; b < 256; ++b) {
        const input_node& node = tables.root_input_table.entries[b];
        // An untouched root entry gives its own byte, except byte 0, which starts as
        // typed_nul_out. A map line that maps a byte to itself leaves the same picture and does
        // not show.
        if (!node.next && node.out == (b == 0 ? typed_nul_out : b)) continue;
        text += "root " + std::to_string(b) + " = " + std::to_string(node.out);
        if (node.next) text += " -> " + describe_child(*node.next);
        text += "\n";
    }
    for (int b = 0; b < 256; ++b) {
        const table_string& entry = (*tables.output_table)[b];
        if (entry.present()) text += "output " + std::to_string(b) + " = " + describe_bytes(entry) + "\n";
    }
    // The heading is printed even when the table is empty, so a map with a bare esc( line can be
    // told from one without it.
    if (tables.escape_table) {
        text += "escape_table\n";
        for (int b = 0; b < 256; ++b) {
            const table_string& entry = (*tables.escape_table)[b];
            if (entry.present()) text += "escape " + std::to_string(b) + " = " + describe_bytes(entry) + "\n";
        }
    }
    return text;
}

// Everything the loader writes to its message stream.
class captured_messages {
public:
    // open_memstream keeps the addresses of buffer_ and size_ and updates both on a flush or
    // close. They are declared before stream_, so their initialisers have already run and cannot
    // overwrite what the stream stores.
    captured_messages() : stream_(open_memstream(&buffer_, &size_)) {}
    ~captured_messages() {
        // Closing comes first: it writes out what is pending and may move the buffer, which the
        // caller then has to free.
        std::fclose(stream_);
        std::free(buffer_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    captured_messages(const captured_messages&) = delete;
    captured_messages& operator=(const captured_messages&) = delete;

    std::FILE* stream() const { return stream_; }
    std::string text() {
        // buffer_ and size_ are up to date only after a flush. Reading clears nothing, so the text
        // holds every message since construction.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// Restores the working directory on leaving the scope.
class working_directory {
public:
    // The working directory belongs to the whole process. saved_ is initialised before the
    // constructor body changes it, so it holds the old one.
    explicit working_directory(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
    // As a local object of a test body this runs before TearDown(), so the temporary directory is
    // no longer the current one when it is removed.
    ~working_directory() { fs::current_path(saved_); }
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;

private:
    fs::path saved_;
};

// A private temporary directory holding the map files, with an (initially
// empty) configuration directory inside it.
class map_file_test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ttyxlat-maploader-XXXXXX").string();
        // mkdtemp writes the random letters over the XXXXXX in place, so it needs the string's own
        // buffer. On failure the ASSERT ends SetUp() and the test body does not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        directory = pattern;
        config_dir = directory / "config";
        fs::create_directory(config_dir);
        init_tables(tables);
    }
    void TearDown() override {
        std::error_code ignored;
        // This overload stores an error instead of throwing, so a directory that cannot be removed
        // does not fail the test.
        fs::remove_all(directory, ignored);
    }

    static void write_file(const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the loader opens it. The whole string is written, NUL bytes included.
        std::ofstream(path, std::ios::binary) << text;
    }

    map_load_result load_name(const std::string& name) {
        return load_map_file(tables, name.c_str(), config_dir.c_str(), messages.stream());
    }

    // Loads `text` as the map file `map` (by its full path).
    map_load_result load(const std::string& text) {
        write_file(map_path(), text);
        return load_name(map_path());
    }

    std::string map_path() const { return (directory / "map").string(); }

    // Works on its own copy; a text without "MAP", such as empty warnings, comes back unchanged.
    std::string with_map_path(std::string text) const {
        for (std::size_t at; (at = text.find("MAP")) != std::string::npos;) text.replace(at, 3, map_path());
        return text;
    }

    // The number counts from 1 and includes comments, blank lines and other ignored ones.
    std::string error_at(int line) const {
        return "ttyxlat: error in file " + map_path() + ", str. " + std::to_string(line) + "\n";
    }

    fs::path directory;
    fs::path config_dir;
    translation_tables tables;
    captured_messages messages;
};

struct load_case {
    // Becomes part of the test's name, so GoogleTest needs it to be letters, digits and
    // underscores, and different from the other names of its group.
    std::string name;
    std::string map;
    std::string tables;    // describe() after the load
    // Each value of an output or escape line counts 1, and each new dead-key or escape table 4096.
    // What is replaced stays counted: "a b" followed by "a c d" adds 1 + 2 = 3 although two bytes
    // remain.
    int bytes_added;       // table_bytes beyond init_tables' 2048
    std::string warnings = {};  // as written, the file named "MAP"
    int error_line = 0;    // the failing "dead" line, 0 when the load succeeds
};

std::ostream& operator<<(std::ostream& out, const load_case& c) { return out << c.name; }

// Adds the parameter to the fixture by a separate base, so that tests without parameters can use
// map_file_test directly.
class map_file_cases : public map_file_test, public ::testing::WithParamInterface<load_case> {};

TEST_P(map_file_cases, fills_the_tables) {
    const load_case& c = GetParam();
    std::string expected_messages = with_map_path(c.warnings);
    // The error comes last because the load stops at the failing line, after the warnings of the
    // lines before it.
    if (c.error_line) expected_messages += error_at(c.error_line);

    EXPECT_EQ(load(c.map), c.error_line ? map_load_result::failed : map_load_result::loaded);
    // Compared after a failed load too: what the lines before the failing one set must still be
    // there.
    EXPECT_EQ(describe(tables), c.tables);
    EXPECT_EQ(tables.table_bytes, 2048 + c.bytes_added);
    EXPECT_EQ(messages.text(), expected_messages);
}

std::string case_name(const ::testing::TestParamInfo<load_case>& info) { return info.param.name; }

// A string literal with NUL bytes inside, whole.
template <std::size_t size>
std::string with_nuls(const char (&text)[size]) { return std::string(text, size - 1); }

std::string padding(std::size_t length) { return std::string(length, ' '); }
// A first piece of exactly 99 bytes: the output line a -> "B".
const std::string first_piece = "a 66" + padding(95);

// Data lines go to the section opened last. Before the first one they are dropped, and compose and
// bell leave the section as it was. An output string ends at a value 0, though the values after it
// are still counted: "a b 0 c" gives [98] and 3 bytes. A # after the first token is itself a value
// 0, which maps an input byte to 0 and makes an output string empty. Each esc( line starts an
// empty table.
INSTANTIATE_TEST_SUITE_P(sections, map_file_cases, ::testing::Values(
    load_case{"data_before_any_keyword", "a b\n+ 1\n", "", 0},
    load_case{"input", "input\na b\n", "input_mapping\nroot 97 = 98\n", 0},
    load_case{"input_crlf_and_tabs", "input\r\na\t\tb\r\n", "input_mapping\nroot 97 = 98\n", 0},
    load_case{"input_hash_note_gives_zero", "input\na # note\n", "input_mapping\nroot 97 = 0\n", 0},
    load_case{"output", "output\na b c\n", "output 97 = [98 99]\n", 2},
    load_case{"output_from_byte_zero", "output\n0 65\n", "output 0 = [65]\n", 1},
    load_case{"output_from_byte_only", "output\na\n", "output 97 = []\n", 0},
    load_case{"output_hash_note", "output\na # note\n", "output 97 = []\n", 1},
    load_case{"output_zero_ends_string", "output\na b 0 c\n", "output 97 = [98]\n", 3},
    load_case{"output_later_line_replaces", "output\na b\na c d\n", "output 97 = [99 100]\n", 3},
    load_case{"control", "control\n+ 1\n- 2\nx 3\n", "map_on 1\nmap_off 2\n", 0},
    load_case{"control_extra_and_missing_values", "control\n+ 1 2 3\n-\n", "map_on 1\n", 0},
    load_case{"escape", "esc(\nB 1 2\n", "escape_table\nescape 66 = [1 2]\n", 4096 + 2},
    load_case{"escape_from_byte_only", "esc(\nB\n", "escape_table\nescape 66 = []\n", 4096},
    load_case{"second_escape_table_drops_first", "esc(\nA 1\nesc(\nB 2\n",
              "escape_table\nescape 66 = [2]\n", 8192 + 2},
    load_case{"compose_and_bell_keep_section", "output\ncompose\na b\nbell\nc d\n",
              "output 97 = [98]\noutput 99 = [100]\n", 2},
    load_case{"compose_before_any_section", "compose\na b\nbell\nc d\n", "", 0},
    load_case{"keyword_over_its_own_length", "inputs and more\na b\noutput-ish\nc d\n",
              "input_mapping\nroot 97 = 98\noutput 99 = [100]\n", 1},
    load_case{"ignored_lines", "output\n input\n# input\n\n\ta b\na c\n", "output 97 = [99]\n", 1},
    load_case{"capital_input_is_data", "output\nInput\n", "output 73 = []\n", 0},
    load_case{"sections_repeat", "output\na b\ncontrol\n+ 1\noutput\na c\n",
              "map_on 1\noutput 97 = [99]\n", 2},
    load_case{"output_in_dead_key_section", "input\ndead ^\noutput\ne f\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {}\noutput 101 = [102]\n", 4096 + 1},
    load_case{"no_final_newline", "output\na b", "output 97 = [98]\n", 1}),
    case_name);

// A dead line hangs a new, empty child table under its key's root entry and leaves the root output
// alone. The key is the second word, so "deadly '^'" has one and "dead'^'" has none. Without a key
// the table goes under the previous dead key, or under byte 0 if there was none, where the output
// shown is typed_nul_out, 256. A later input line for the key's byte drops the child: "^ 2" leaves
// 94 = 2.
INSTANTIATE_TEST_SUITE_P(dead_keys, map_file_cases, ::testing::Values(
    load_case{"dead_key_entries", "input\ndead ^\ne 0352\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 234}\n", 4096},
    load_case{"root_out_left_alone", "input\n^ x\ndead ^\ne f\n",
              "input_mapping\ndead_key 94\nroot 94 = 120 -> {101 = 102}\n", 4096},
    load_case{"second_dead_line_replaces_child", "input\ndead a\nb c\ndead a\nd e\n",
              "input_mapping\ndead_key 97\nroot 97 = 97 -> {100 = 101}\n", 8192},
    load_case{"two_dead_keys", "input\ndead a\nb c\ndead d\ne f\n",
              "input_mapping\ndead_key 100\nroot 97 = 97 -> {98 = 99}\nroot 100 = 100 -> {101 = 102}\n", 8192},
    load_case{"dead_without_key_hangs_under_zero", "input\ndead\nb c\n",
              "input_mapping\nroot 0 = 256 -> {98 = 99}\n", 4096},
    load_case{"dead_without_key_keeps_previous_key", "input\ndead a\nb c\ndead\nd e\n",
              "input_mapping\ndead_key 97\nroot 97 = 97 -> {100 = 101}\n", 8192},
    load_case{"dead_key_as_number", "input\ndead\t0x5e trailing\ne f\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 102}\n", 4096},
    load_case{"dead_key_after_longer_word", "input\ndeadly '^'\ne f\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 102}\n", 4096},
    load_case{"dead_word_without_space_has_no_key", "input\ndead'^'\ne f\n",
              "input_mapping\nroot 0 = 256 -> {101 = 102}\n", 4096},
    load_case{"compose_keeps_dead_key_section", "input\ndead ^\ncompose\ne f\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 102}\n", 4096},
    load_case{"input_returns_to_root", "input\ndead ^\ne f\ninput\ng h\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 102}\nroot 103 = 104\n", 4096},
    load_case{"input_line_for_dead_key_byte", "input\ndead ^\ne f\ninput\n^ 2\n",
              "input_mapping\ndead_key 94\nroot 94 = 2\n", 4096},
    load_case{"dead_line_after_input_line_for_its_key_starts_empty", "input\ndead ^\ne f\ninput\n^ 2\ndead ^\ng h\n",
              "input_mapping\ndead_key 94\nroot 94 = 2 -> {103 = 104}\n", 8192}),
    case_name);

// A line with too many values still sets its first one, and a # note after that value counts as a
// further value. Each line brings at most one multibyte warning, however many values are left
// over.
INSTANTIATE_TEST_SUITE_P(warnings, map_file_cases, ::testing::Values(
    load_case{"input_two_values", "input\nx y # note\n", "input_mapping\nroot 120 = 121\n", 0, multibyte_at(2)},
    load_case{"input_three_values", "input\nx y z\n", "input_mapping\nroot 120 = 121\n", 0, multibyte_at(2)},
    load_case{"input_no_value_changes_nothing", "input\nx\n", "input_mapping\n", 0, missing_value_at(2)},
    load_case{"dead_key_section", "input\ndead ^\nx\ne f g\n",
              "input_mapping\ndead_key 94\nroot 94 = 94 -> {101 = 102}\n", 4096, missing_value_at(3) + multibyte_at(4)},
    load_case{"one_per_line", "input\na b c\nd e\nf g h\n",
              "input_mapping\nroot 97 = 98\nroot 100 = 101\nroot 102 = 103\n", 0, multibyte_at(2) + multibyte_at(4)},
    load_case{"line_numbers_count_every_line", "# note\n\ninput\n  indented\na b c\n",
              "input_mapping\nroot 97 = 98\n", 0, multibyte_at(5)},
    // A NUL ends what the parser sees of its line.
    load_case{"nul_in_data_line", with_nuls("output\na b\0c d\nc d\n"),
              "output 97 = [98]\noutput 99 = [100]\n", 2, nul_at(2)},
    load_case{"nul_in_ignored_or_keyword_line_is_silent", with_nuls("# \0x\noutput\0x\na b\n"),
              "output 97 = [98]\n", 1},
    // Past ten warnings for one file, only their number is told.
    load_case{"many_warnings_are_counted", "input\n" + [] {
                  std::string lines;
                  for (int i = 0; i < 13; ++i) lines += "a b c\n";
                  return lines;
              }(),
              "input_mapping\nroot 97 = 98\n", 0, [] {
                  std::string shown;
                  for (int line = 2; line < 12; ++line) shown += multibyte_at(line);
                  return shown + "ttyxlat: MAP: 3 more warnings not shown\n";
              }()},
    load_case{"warnings_before_an_error_are_counted_too", "input\na b c\noutput\ndead\n",
              "input_mapping\nroot 97 = 98\n", 0, multibyte_at(2), 4}),
    case_name);

// A dead line is accepted in the input section or after another dead line. In other sections it
// ends the load: earlier lines keep their effect, as does the table of an esc( line with its 4096
// bytes, and later lines are not read.
INSTANTIATE_TEST_SUITE_P(failures, map_file_cases, ::testing::Values(
    load_case{"dead_before_input_counts_every_line",
              "# comment\n\noutput\n  indented\ndead a\ninput\na b\n", "", 0, "", 5},
    load_case{"dead_in_output", "input\noutput\ndead a\n", "input_mapping\n", 0, "", 3},
    load_case{"dead_in_control", "input\ncontrol\ndead\n", "input_mapping\n", 0, "", 3},
    load_case{"dead_in_escape", "input\nesc(\ndead\n", "input_mapping\nescape_table\n", 4096, "", 3},
    load_case{"earlier_lines_kept_later_not_read", "input\na b\noutput\ndead a\nc d\n",
              "input_mapping\nroot 97 = 98\n", 0, "", 4}),
    case_name);

// A line is the whole line: past 99 bytes a data line says so once, and its
// rest is never read as a line of its own.
INSTANTIATE_TEST_SUITE_P(long_lines, map_file_cases, ::testing::Values(
    load_case{"rest_that_would_be_a_data_line_is_ignored",
              "output\n" + first_piece + "b 67" + padding(46) + "\ndead\n", "output 97 = [66]\n", 1,
              too_long_at(2), 3},
    load_case{"rest_that_would_be_a_keyword_line_is_ignored", "output\n" + first_piece + "input\nc d\n",
              "output 97 = [66]\noutput 99 = [100]\n", 2, too_long_at(2)},
    load_case{"cut_token_keeps_its_first_bytes", "output\n" + first_piece.substr(0, 97) + "123\n",
              "output 97 = [66 12]\n", 2, too_long_at(2)},
    load_case{"exactly_99_bytes_is_one_line", "output\n" + first_piece + "\ndead\n", "output 97 = [66]\n", 1, "", 3},
    load_case{"99_bytes_then_crlf_is_one_line", "output\n" + first_piece + "\r\ndead\n", "output 97 = [66]\n", 1,
              "", 3},
    load_case{"98_bytes_and_newline_is_one_line", "output\n" + first_piece.substr(0, 98) + "\ndead\n",
              "output 97 = [66]\n", 1, "", 3},
    load_case{"long_comment_is_one_silent_line", "output\n# " + std::string(148, 'c') + "\na b\ndead\n",
              "output 97 = [98]\n", 1, "", 4},
    load_case{"long_input_line_with_many_values_warns_once", "input\na b" + padding(100) + "c\n",
              "input_mapping\nroot 97 = 98\n", 0, too_long_at(2)},
    load_case{"last_line_without_newline", "output\n" + first_piece + "b 67", "output 97 = [66]\n", 1,
              too_long_at(2)}),
    case_name);

// A map of thousands of "dead" and "esc(" lines: the count the banner shows
// stops at the largest int instead of overflowing.
TEST_F(map_file_test, table_bytes_saturate) {
    std::string map = "input\n";
    // Each round adds two tables of 4096 bytes, so 300000 rounds come to 2457600000, past the int
    // limit of 2147483647. The closing input line is needed because dead fails in an esc( section.
    // At 18 bytes a round the map is 5.4 million bytes, still under the loader's file size limit.
    for (int i = 0; i < 300000; ++i) map += "dead a\nesc(\ninput\n";
    // The last lines start both tables afresh, so the entries described below come from them and
    // not from the rounds.
    EXPECT_EQ(load(map + "esc(\nB 1 2\ninput\ndead a\nb c\n"), map_load_result::loaded);
    EXPECT_EQ(tables.table_bytes, 2147483647);
    EXPECT_EQ(describe(tables), "input_mapping\ndead_key 97\nroot 97 = 97 -> {98 = 99}\nescape_table\nescape 66 = [1 2]\n");
    EXPECT_EQ(messages.text(), "");
}

// The same output entry written again and again, longer and shorter.
TEST_F(map_file_test, rewritten_entries_hold_the_last_line) {
    std::string map = "output\n";
    // Each round shortens the string of a from six values to one and grows that of b from none to
    // two, so a stale length or leftover bytes would show.
    for (int i = 0; i < 1000; ++i) map += "a 1 2 3 4 5 6\na 7\nb\nb 8 9\n";
    EXPECT_EQ(load(map + "esc(\nB 1 2 3\nesc(\nB 4\n"), map_load_result::loaded);
    EXPECT_EQ(describe(tables), "output 97 = [7]\noutput 98 = [8 9]\nescape_table\nescape 66 = [4]\n");
}

// Endless data: start-up ends with a clear error instead of reading forever.
TEST_F(map_file_test, a_file_larger_than_any_map_fails) {
    // /dev/zero never reaches an end, so the limit of 16777216 bytes (16 MiB) has to act on what
    // has been read so far.
    EXPECT_EQ(load_name("/dev/zero"), map_load_result::failed);
    EXPECT_EQ(messages.text(), "ttyxlat: /dev/zero: larger than 16777216 bytes, not a map file\n");
}

TEST_F(map_file_test, replaces_entries_set_before_the_load) {
    // As the codeset tables leave them: a UTF-8 lead byte with a child table.
    tables.root_input_table[0xC3].next = tables.new_input_table();
    // The line begins with the raw byte 0xC3, which is 195. Setting its root entry must also clear
    // the child table; one left in place would add " -> {}" to the description.
    load("input\n\xC3 65\n");
    EXPECT_EQ(describe(tables), "input_mapping\nroot 195 = 65\n");
}

TEST_F(map_file_test, marks_the_root_entries_its_input_section_sets) {
    // Input lines and dead keys mark their byte; a line without a value sets
    // nothing, and dead-key entries are not root entries.
    load("input\n0xC2 65\n0xC4\ndead 0xB4\ne 0xE9\noutput\n0xC5 66\n");
    std::vector<int> marked;
    // Bytes are collected in rising order, so 0xB4 comes before 0xC2 although the map sets 0xC2
    // first.
    for (int b = 0; b < 256; ++b)
        if (tables.input_set_by_map[b]) marked.push_back(b);
    EXPECT_EQ(marked, (std::vector<int>{0xB4, 0xC2}));
}

// ---------------------------------------------------------- finding files

// A name is the whole argument: spaces, non-ASCII bytes and all.
TEST_F(map_file_test, takes_the_whole_name) {
    fs::create_directory(directory / "my maps");
    for (const std::string name : {"x.map (new)", "my maps/x.map", "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.map"}) {
        SCOPED_TRACE(name);
        write_file(directory / name, "output\na b\n");
        // Fresh tables for each name prove that this very file was loaded, and leave the fixture's
        // tables untouched for the check at the end.
        translation_tables fresh;
        init_tables(fresh);
        EXPECT_EQ(load_map_file(fresh, (directory / name).c_str(), config_dir.c_str(), messages.stream()),
                  map_load_result::loaded);
        EXPECT_EQ(describe(fresh), "output 97 = [98]\n");
    }
    EXPECT_EQ(messages.text(), "");
    // The first word alone names another file, which is not loaded.
    write_file(map_path(), "output\na b\n");
    // "map" exists and "map (old)" does not, so a loader that stopped at the space would succeed
    // here.
    EXPECT_EQ(load_name(map_path() + " (old)"), map_load_result::failed);
    EXPECT_EQ(describe(tables), "");
}

TEST_F(map_file_test, names_the_whole_name_in_the_error_message) {
    write_file(directory / "x.map (new)", "dead\n");
    const std::string name = (directory / "x.map (new)").string();
    EXPECT_EQ(load_name(name), map_load_result::failed);
    EXPECT_EQ(messages.text(), "ttyxlat: error in file " + name + ", str. 1\n");
}

TEST_F(map_file_test, falls_back_to_the_configuration_directory) {
    // The random directory name keeps the current directory from holding it.
    const std::string name = directory.filename().string() + ".map";
    write_file(config_dir / name, "control\n+ 1\ndead\n");
    EXPECT_EQ(load_name(name), map_load_result::failed);
    EXPECT_EQ(tables.map_on_char, 1);
    EXPECT_EQ(messages.text(), "ttyxlat: error in file " + name + ", str. 3\n");
}

TEST_F(map_file_test, prefers_the_current_directory_for_a_relative_name) {
    write_file(directory / "rel.map", "output\na b\n");
    // The two maps differ in one value: 98 can come only from the current directory, as this one
    // would give 99.
    write_file(config_dir / "rel.map", "output\na c\n");
    working_directory here(directory);
    EXPECT_EQ(load_name("rel.map"), map_load_result::loaded);
    EXPECT_EQ(describe(tables), "output 97 = [98]\n");
}

TEST_F(map_file_test, reports_both_paths_when_neither_opens) {
    const std::string name = directory.filename().string() + ".missing";
    EXPECT_EQ(load_name(name + " extra"), map_load_result::failed);
    // The messages follow the order of the attempts, the plain name first.
    EXPECT_EQ(messages.text(), "ttyxlat: " + name + " extra: " + std::strerror(ENOENT) + "\nttyxlat: " +
                                   (config_dir / name).string() + " extra: " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(describe(tables), "");
    // A load that opens no file leaves the count as init_tables() set it.
    EXPECT_EQ(tables.table_bytes, 2048);
}

// Cut short, a path would name another file: it is not tried.
TEST_F(map_file_test, a_path_too_long_is_named_whole_and_not_cut) {
    // 40000 bytes exceed the Linux limits for one name (255) and for a path (4096), so both
    // attempts fail with ENAMETOOLONG.
    const std::string name(40000, 'a');
    EXPECT_EQ(load_name(name), map_load_result::failed);
    const std::string path = config_dir.string() + "/" + name;
    EXPECT_EQ(messages.text(), "ttyxlat: " + name + ": " + std::strerror(ENAMETOOLONG) + "\nttyxlat: " + path +
                                   ": " + std::strerror(ENAMETOOLONG) + "\n");
}

TEST_F(map_file_test, an_empty_name_names_the_configuration_directory_and_fails) {
    EXPECT_EQ(load_name(""), map_load_result::failed);
    // Opening an empty path gives ENOENT. Joined to the configuration directory, the empty name
    // leaves that directory with a slash after it, which exists but cannot be read as a file,
    // hence EISDIR.
    EXPECT_EQ(messages.text(), std::string("ttyxlat: : ") + std::strerror(ENOENT) + "\nttyxlat: " +
                                   config_dir.string() + "/: " + std::strerror(EISDIR) + "\n");
}

TEST_F(map_file_test, a_directory_under_the_plain_name_falls_through) {
    fs::create_directory(directory / "maps");
    write_file(config_dir / "maps", "output\na b\n");
    working_directory here(directory);
    EXPECT_EQ(load_name("maps"), map_load_result::loaded);
    EXPECT_EQ(describe(tables), "output 97 = [98]\n");
    // The EISDIR of the first attempt is not told when the second one succeeds; the next test
    // shows both reported when neither does.
    EXPECT_EQ(messages.text(), "");
}

TEST_F(map_file_test, a_directory_in_both_places_fails) {
    fs::create_directory(directory / "maps");
    fs::create_directory(config_dir / "maps");
    working_directory here(directory);
    EXPECT_EQ(load_name("maps"), map_load_result::failed);
    EXPECT_EQ(messages.text(), std::string("ttyxlat: maps: ") + std::strerror(EISDIR) + "\nttyxlat: " +
                                   (config_dir / "maps").string() + ": " + std::strerror(EISDIR) + "\n");
}

// An absolute name is the one place looked at: a directory says so.
TEST_F(map_file_test, an_absolute_name_is_never_joined_to_the_configuration_directory) {
    // What joining would find: a map under the configuration directory.
    const fs::path joined = config_dir / directory.relative_path();
    // relative_path() drops the leading slash. With an absolute right-hand side the / operator
    // would give back that path alone, and the configuration directory would be lost.
    fs::create_directories(joined);
    write_file(joined / "missing.map", "output\na b\n");
    fs::create_directory(joined / "sub");
    // A directory of this name now stands in both places, so a second attempt would add another
    // EISDIR line to the message.
    fs::create_directory(directory / "sub");
    EXPECT_EQ(load_name((directory / "sub").string()), map_load_result::failed);
    // Checked before the next load, whose own message is added to the same text.
    EXPECT_EQ(messages.text(), "ttyxlat: " + (directory / "sub").string() + ": " + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(load_name((directory / "missing.map").string()), map_load_result::failed);
    // The map under the joined path exists and would have given "output 97 = [98]", so empty
    // tables show it was not read.
    EXPECT_EQ(describe(tables), "");
}

TEST_F(map_file_test, load_tables_hands_a_name_to_the_loader) {
    write_file(map_path(), "output\na b\n");
    EXPECT_EQ(load_tables(tables, map_path().c_str(), config_dir.c_str(), messages.stream()), map_load_result::loaded);
    // No trivial output table: only the file's entry is present.
    EXPECT_EQ(describe(tables), "output 97 = [98]\n");
    EXPECT_EQ(tables.table_bytes, 2048 + 1);

    const std::string missing = (directory / "missing").string();
    // A name that cannot be opened is a failure here as well, and is not treated like a null name,
    // for which load_tables needs no file.
    EXPECT_EQ(load_tables(tables, missing.c_str(), config_dir.c_str(), messages.stream()), map_load_result::failed);
}

}  // namespace
}  // namespace ttyxlat
