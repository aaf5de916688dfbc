/*
 * Checks how a line of a terminal defaults file is split into fields, and how the line for one
 * terminal becomes settings. A table drives read_field directly, one row per call. The other tests
 * use a fixture that writes a defaults file into a temporary directory, lets read_tty_defaults
 * change settings, choice and no_tty, and then examines them. Except where the file is to be
 * missing, write_file must come before read_as. The fields of a line are, in order, key, map, pty
 * choice, quiet, debug, log path and shell, the shell running to the end of the line.
 */
#include "main/tty_defaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ttyxlat {
namespace {

struct field_case {
    std::string line;
    // Counted from 1. A number past the last field is no error: it reads as an empty field, so
    // field 9 of a two-field line gives the default.
    int field;
    // Replaces a field that is missing or exactly "-"; nullptr means there is no default.
    const char* default_value;
    // Most bytes of content to store, the terminating NUL not counted, so the buffer needs max + 1
    // bytes. The 32768 in many rows is longer than their text and cuts nothing.
    int max;
    std::string out;
    bool plus;  // the result: out is exactly "+"
    // Comes last and has an initialiser, so that rows reading a single word can leave it out.
    field_extent extent = field_extent::word;
};

// White space before and between fields is skipped, and six characters separate: in
// "a\vb\fc\rd\te\nf g" field 6 is "f" and field 7 is "g". The default is chosen before the cut, so
// "a -" with "longdefault" and max 4 gives "long". The result is judged after the cut, so "+x"
// with max 1 counts as "+", but with max 2 it does not. With rest_of_line, "-\n" is not a bare "-"
// and stays as it is.
const field_case field_cases[] = {
    {"ttyv0 local.map\n", 1, nullptr, 32768, "ttyv0", 0},
    {"ttyv0 local.map\n", 2, nullptr, 32768, "local.map", 0},
    {"ttyv0 local.map\n", 3, nullptr, 32768, "", 0},
    {"ttyv0 local.map\n", 3, "dflt", 32768, "dflt", 0},
    {"ttyv0 local.map\n", 9, "dflt", 32768, "dflt", 0},
    {" \t key\t\t value \n", 1, nullptr, 32768, "key", 0},
    {" \t key\t\t value \n", 2, nullptr, 32768, "value", 0},
    {"a\vb\fc\rd\te\nf g", 6, nullptr, 32768, "f", 0},
    {"a\vb\fc\rd\te\nf g", 7, nullptr, 32768, "g", 0},
    {"   \t\n", 1, "dflt", 32768, "dflt", 0},
    {"", 1, nullptr, 32768, "", 0},
    // Bytes with the top bit set belong to the field.
    {"one\xA0two three", 1, nullptr, 32768, "one\xA0two", 0},
    {"one\x85two three", 2, nullptr, 32768, "three", 0},
    // The rest of the line from the field on, white space and newline too.
    {"a b  c\td \n", 2, nullptr, 32768, "b  c\td \n", 0, field_extent::rest_of_line},
    {"a   b\r\n", 2, nullptr, 32768, "b\r\n", 0, field_extent::rest_of_line},
    {"a -\n", 2, "/bin/sh", 32768, "-\n", 0, field_extent::rest_of_line},
    {"a -", 2, "/bin/sh", 32768, "/bin/sh", 0, field_extent::rest_of_line},
    {"a", 2, "/bin/sh", 32768, "/bin/sh", 0, field_extent::rest_of_line},
    {"a b c", 2, nullptr, 3, "b c", 0, field_extent::rest_of_line},
    {"a b c", 2, nullptr, 2, "b ", 0, field_extent::rest_of_line},
    // Without a default an empty or "-" field is left as it is.
    {"a", 2, nullptr, 32768, "", 0},
    {"a -", 2, nullptr, 32768, "-", 0},
    {"a -x", 2, "dflt", 32768, "-x", 0},
    // Cutting to max, for the field and for the default.
    {"a abcdef", 2, nullptr, 3, "abc", 0},
    {"a abcdef g", 3, nullptr, 3, "g", 0},
    {"a -", 2, "longdefault", 4, "long", 0},
    {"a b", 2, nullptr, 0, "", 0},
    {"a", 2, "dflt", 0, "", 0},
    // The result looks at the final content only.
    {"a +", 2, nullptr, 32768, "+", 1},
    {"a +x", 2, nullptr, 1, "+", 1},
    {"a +x", 2, nullptr, 2, "+x", 0},
    {"a +yes", 2, nullptr, 1, "+", 1},
    {"a yes", 2, nullptr, 1, "y", 0},
    {"a +", 2, nullptr, 32768, "+", 1, field_extent::rest_of_line},
    {"a +\n", 2, nullptr, 32768, "+\n", 0, field_extent::rest_of_line},
    {"a -", 2, "+", 1, "+", 1},
    {"a", 2, "+", 32768, "+", 1},
    {"a ++", 2, nullptr, 32768, "++", 0},
};

TEST(read_field, copies_the_field_or_its_default) {
    for (const field_case& c : field_cases) {
        SCOPED_TRACE("line \"" + c.line + "\" field " + std::to_string(c.field) +
                     (c.extent == field_extent::rest_of_line ? " and the rest" : "") + " max " +
                     std::to_string(c.max));
        // Kept to show that read_field does not write into the line it is given.
        const std::string line_before = c.line;
        // Exactly max + 1 bytes, so AddressSanitizer sees any write beyond.
        std::vector<char> out(static_cast<std::size_t>(c.max) + 1, 'Z');
        const bool plus = read_field(c.line.c_str(), out.data(), c.default_value, c.field, c.max, c.extent);
        EXPECT_EQ(plus, c.plus);
        // The buffer starts filled with 'Z', so a missing terminator does not pass for a short
        // result. With max 0 the single byte must hold the NUL.
        EXPECT_EQ(std::string(out.data()), c.out);
        EXPECT_EQ(c.line, line_before);
    }
}

// Tests compare this by address as well as by text: the same address means that log_path was never
// replaced.
constexpr const char* initial_log_path = "/tmp/ttyxlat.log";

// A defaults file in a fresh temporary directory, and the state that
// read_tty_defaults changes, filled as start-up fills it.
class tty_defaults_file : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern. The descriptor is noted last, as the level that TearDown compares with.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tty_defaults_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        directory_ = buffer.data();
        path_ = directory_ + "/default";
        settings.log_path = initial_log_path;
        lowest_free_fd_ = lowest_free_fd();
    }

    // The file is removed first because rmdir works on an empty directory only. Where a test wrote
    // no file, the failing remove does no harm.
    void TearDown() override {
        // The file is closed on every path.
        EXPECT_EQ(lowest_free_fd(), lowest_free_fd_);
        std::remove(path_.c_str());
        ::rmdir(directory_.c_str());
    }

    // Opening with "wb" truncates, so a loop can call this again and each case sees its own
    // contents alone. The explicit size lets NUL bytes through. A failed assertion here ends this
    // helper, not the test that called it.
    void write_file(const std::string& contents) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(contents.data(), 1, contents.size(), file), contents.size());
        std::fclose(file);
    }

    // A null terminal_name stands for having no terminal.
    void read_as(const char* terminal_name) {
        read_tty_defaults(settings, choice, no_tty, terminal_name, path_.c_str());
    }

    // Holds for a fixture whose settings are fresh apart from log_path. A test that changed
    // anything else, no_tty included, must put it back before calling this.
    void expect_unchanged() {
        const settings_record fresh;
        EXPECT_FALSE(no_tty);
        EXPECT_STREQ(settings.shell, fresh.shell);
        EXPECT_EQ(settings.map_file, nullptr);
        EXPECT_EQ(settings.log_path, initial_log_path);
        EXPECT_FALSE(settings.quiet);
        EXPECT_FALSE(settings.debug);
        EXPECT_TRUE(choice.use_openpty);
        EXPECT_EQ(marked(), std::vector<int>{});
    }

    // Gives the chosen candidates as ascending indexes, so that one comparison shows both missing
    // and surplus marks.
    std::vector<int> marked() const {
        std::vector<int> result;
        for (int index = 0; index < pty_candidate_count; ++index) {
            if (choice.pty_candidates[index]) result.push_back(index);
        }
        return result;
    }

    // open returns the lowest descriptor not in use, so a file left open by the reader would make
    // the later number higher than the first.
    static int lowest_free_fd() {
        int fd = ::open("/dev/null", O_RDONLY);
        ::close(fd);
        return fd;
    }

    // Lives as long as one test, not one read: in a loop the values of the previous case remain
    // unless the loop resets them.
    settings_record settings;
    pty_choice choice;
    bool no_tty = false;
    std::string path_;

private:
    std::string directory_;
    int lowest_free_fd_ = -1;
};

TEST_F(tty_defaults_file, full_line_sets_everything) {
    write_file("ttyv0 local.map - + - - /bin/tcsh\n");
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "local.map");
    EXPECT_TRUE(choice.use_openpty);
    EXPECT_EQ(marked(), std::vector<int>{});
    EXPECT_TRUE(settings.quiet);
    EXPECT_FALSE(settings.debug);
    EXPECT_EQ(settings.log_path, initial_log_path);
    // The newline remains part of the shell text when the line names a shell; the default shell
    // has none.
    EXPECT_STREQ(settings.shell, "/bin/tcsh\n");
    EXPECT_FALSE(no_tty);
}

TEST_F(tty_defaults_file, key_only_line_gives_the_defaults_and_clears_flags) {
    write_file("ttyv0\n");
    // Both flags start as true, so the test fails if a missing field merely leaves them alone.
    settings.quiet = true;
    settings.debug = true;
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "trivial.map");
    EXPECT_TRUE(settings.map_file_implied);
    EXPECT_TRUE(choice.use_openpty);
    EXPECT_FALSE(settings.quiet);
    EXPECT_FALSE(settings.debug);
    EXPECT_EQ(settings.log_path, initial_log_path);
    EXPECT_STREQ(settings.shell, "/bin/sh");
}

TEST_F(tty_defaults_file, indented_line_with_tabs_splits_like_blanks) {
    write_file(" \t ttyv0 \t\t local.map\t \t/dev/ttyp0\t+\n");
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "local.map");
    EXPECT_FALSE(choice.use_openpty);
    // Index 240 is the candidate that "/dev/ttyp0" marks. Naming a device also turns use_openpty
    // off.
    EXPECT_EQ(marked(), std::vector<int>{240});
    EXPECT_TRUE(settings.quiet);
}

TEST_F(tty_defaults_file, quiet_flag_needs_a_leading_plus) {
    const std::pair<const char*, bool> cases[] = {
        {"+", true}, {"+yes", true}, {"yes", false}, {"1", false}, {"-", false},
    };
    for (auto [value, quiet] : cases) {
        SCOPED_TRACE(value);
        write_file(std::string("ttyv0 m - ") + value + "\n");
        // Starts from the opposite value, so the reader has to write the flag in both directions.
        // Only the first byte decides: "+yes" sets it and "yes" clears it.
        settings.quiet = !quiet;
        read_as("/dev/ttyv0");
        EXPECT_EQ(settings.quiet, quiet);
    }
}

TEST_F(tty_defaults_file, log_path_is_taken_only_with_debug) {
    struct log_case {
        const char* fields;
        bool debug;
        const char* log_path;
    };
    const log_case cases[] = {
        {"- /var/log/x", 0, initial_log_path},
        {"+ /var/log/x", 1, "/var/log/x"},
        {"+x /var/log/x", 1, "/var/log/x"},
        {"+ -", 1, initial_log_path},
        {"+", 1, initial_log_path},
    };
    for (const log_case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Needed in each round, as a case with "/var/log/x" would otherwise leave its path for the
        // next one.
        settings.log_path = initial_log_path;
        write_file(std::string("ttyv0 m - - ") + c.fields + "\n");
        read_as("/dev/ttyv0");
        EXPECT_EQ(settings.debug, c.debug);
        EXPECT_STREQ(settings.log_path, c.log_path);
    }
}

TEST_F(tty_defaults_file, debug_with_default_log_path_takes_a_copy) {
    write_file("ttyv0 m - - + -\n");
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.log_path, initial_log_path);
    // Equal text at a different address: with debug on, even the default path is stored anew,
    // while with debug off the pointer stays the same.
    EXPECT_NE(settings.log_path, initial_log_path);
}

// For "-\n" read_field alone keeps the text, as field_cases shows, yet here the default shell is
// expected. The line end therefore has to be dealt with apart from a plain rest_of_line read. One
// carriage return goes with the newline: "a\rb\r\r\n" becomes "a\rb\r\n".
TEST_F(tty_defaults_file, shell_is_the_rest_of_the_line) {
    const std::pair<const char*, const char*> cases[] = {
        {"ttyv0 m - - - - /bin/csh -f  \n", "/bin/csh -f  \n"},
        // "-" alone is the default shell, white space and the newline aside.
        {"ttyv0 m - - - - -\n", "/bin/sh"},
        {"ttyv0 m - - - - -", "/bin/sh"},
        {"ttyv0 m - - - - - \t\n", "/bin/sh"},
        {"ttyv0 m - - - - -\r\n", "/bin/sh"},
        {"ttyv0 m - - - - -x\n", "-x\n"},
        {"ttyv0 m - - - - - x\n", "- x\n"},
        {"ttyv0 m - - - - /bin/sh\n", "/bin/sh\n"},
        {"ttyv0 m - - - -   \t\n", "/bin/sh"},  // trailing white space is no field
        // A carriage return before the newline belongs to the line end.
        {"ttyv0 m - - - - exec /bin/bash --norc\r\n", "exec /bin/bash --norc\n"},
        {"ttyv0 m - - - - a\rb\r\r\n", "a\rb\r\n"},
        {"ttyv0 m - - - - last\r", "last\r"},  // no newline: no line end to belong to
    };
    for (auto [contents, shell] : cases) {
        SCOPED_TRACE(contents);
        write_file(contents);
        read_as("/dev/ttyv0");
        EXPECT_STREQ(settings.shell, shell);
    }
}

TEST_F(tty_defaults_file, auto_then_a_command_line_name_keeps_every_pair) {
    write_file("ttyv0 m auto\n");
    read_as("/dev/ttyv0");
    char command_line_spec[] = "/dev/ttyq0";
    parse_pty_spec(choice, command_line_spec);
    EXPECT_FALSE(choice.use_openpty);
    // The file's "auto" marks 416 candidates. The name from the command line is added to them and
    // does not narrow the choice to one.
    EXPECT_EQ(marked().size(), 416u);
}

TEST_F(tty_defaults_file, pty_field_is_cut_to_sixteen_bytes) {
    // Cut to "/dev/ttyp0,/dev/": the second token is ignored and the scan stays chosen.
    write_file("ttyv0 m /dev/ttyp0,/dev/ttyq0\n");
    read_as("/dev/ttyv0");
    EXPECT_FALSE(choice.use_openpty);
    EXPECT_EQ(marked(), std::vector<int>{240});
}

TEST_F(tty_defaults_file, high_bytes_stay_inside_a_field) {
    // 0xA0 is a no-break space in Latin-1, which a locale-dependent test for white space could
    // split at. The escape ends there because "m" is no hex digit; a following digit or a letter
    // from a to f would be taken into it.
    write_file("ttyv0 my\xA0map.map\n");
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "my\xA0map.map");
}

TEST_F(tty_defaults_file, first_matching_line_only) {
    // The key must match whole and in the same case: neither "TTYV0" nor "ttyv01" will do, and the
    // empty line is passed over. The last line would set quiet if it were read too.
    write_file("TTYV0 upper.map\nttyv01 longer.map\n\nttyv0 first.map\nttyv0 second.map + +\n");
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "first.map");
    EXPECT_FALSE(settings.quiet);
}

TEST_F(tty_defaults_file, key_is_the_base_name_of_the_terminal) {
    write_file("pts/3 wrong.map\n3 right.map\n");
    // The directory part is dropped, so "/dev/pts/3" looks for "3" and the line starting with
    // "pts/3" does not match.
    read_as("/dev/pts/3");
    EXPECT_STREQ(settings.map_file, "right.map");
}

TEST_F(tty_defaults_file, no_matching_line_changes_nothing) {
    write_file("ttyv1 other.map + +\n");
    read_as("/dev/ttyv0");
    expect_unchanged();
}

TEST_F(tty_defaults_file, missing_file_changes_nothing) {
    read_as("/dev/ttyv0");
    expect_unchanged();
}

TEST_F(tty_defaults_file, no_terminal_sets_no_tty_and_reads_nothing) {
    write_file("ttyv0 m auto + +\n");
    read_as(nullptr);
    EXPECT_TRUE(no_tty);
    // Put back because expect_unchanged requires it to be false; the other values are then checked
    // as they were left.
    no_tty = false;
    expect_unchanged();
}

TEST_F(tty_defaults_file, nul_ends_the_text_of_its_line) {
    const char contents[] = "ttyv1 x\0ttyv0 hidden.map\nttyv0 a.map\0 auto + +\nttyv0 b.map\n";
    // The explicit length keeps the inner NULs, and the minus 1 drops the literal's own
    // terminator. What follows a NUL is lost up to the newline: "ttyv0 hidden.map" is not seen as
    // a line, and "auto + +" is not applied.
    write_file(std::string(contents, sizeof contents - 1));
    read_as("/dev/ttyv0");
    EXPECT_STREQ(settings.map_file, "a.map");
    EXPECT_TRUE(choice.use_openpty);
    EXPECT_FALSE(settings.quiet);
    EXPECT_STREQ(settings.shell, "/bin/sh");
}

TEST_F(tty_defaults_file, map_field_naming_no_map_implies_trivial_map) {
    const struct {
        const char* contents;
        const char* map_file;
        bool implied;
    } cases[] = {
        {"ttyv0\n", "trivial.map", true},
        {"ttyv0", "trivial.map", true},
        {"ttyv0 - - + - - echo hi\n", "trivial.map", true},
        {"ttyv0\r\n", "trivial.map", true},
        {"ttyv0 trivial.map\n", "trivial.map", false},  // named: its absence is an error
        {"ttyv0 other.map\n", "other.map", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        // Preset to the opposite, so that the reader must store the flag whether the map is
        // implied or named.
        settings.map_file_implied = !c.implied;
        write_file(c.contents);
        read_as("/dev/ttyv0");
        EXPECT_STREQ(settings.map_file, c.map_file);
        EXPECT_EQ(settings.map_file_implied, c.implied);
    }
}

// A line longer than 32767 bytes (its newline and a carriage return before
// it not counted) is skipped whole: no part of it is read as a line.
TEST_F(tty_defaults_file, long_lines_are_skipped_whole) {
    // "x" and padding.substr(1) make 1 + 32766 = 32767 bytes, so the key starts just where a
    // reader working in pieces of that size would begin the next one. With substr(2) there are
    // 32766, and the limit falls after the first "t" of the key.
    const std::string padding(32767, 'y');
    const struct {
        std::string name;
        std::string contents;
        const char* map_file;  // nullptr: nothing applied
    } cases[] = {
        // The rest after 32767 bytes begins with the key.
        {"rest_begins_with_key", "x" + padding.substr(1) + "ttyv0 long.map\n", nullptr},
        {"rest_then_real_line", "x" + padding.substr(1) + "ttyv0 long.map\nttyv0 later.map\n", "later.map"},
        {"key_cut_across_the_limit", "x" + padding.substr(2) + "ttyv0 long.map\nttyv0 later.map\n", "later.map"},
        // A matching line too long is not applied cut short.
        {"matching_line_too_long", "ttyv0 long.map - - - - echo " + padding + "\nttyv0 later.map\n", "later.map"},
        {"one_mib_lines", "ttyv1 " + std::string(1 << 20, 'z') + "\nttyv0 " + std::string(1 << 20, 'z') +
                              "\nttyv0 later.map\n", "later.map"},
        {"last_line_too_long_without_newline", "ttyv0 long.map " + padding, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that applied later.map would otherwise leave it set for a case expecting nothing.
        // Resetting choice is not needed, as no line applied here has a pty field.
        settings = settings_record{};
        settings.log_path = initial_log_path;
        write_file(c.contents);
        read_as("/dev/ttyv0");
        if (c.map_file) EXPECT_STREQ(settings.map_file, c.map_file);
        else expect_unchanged();
    }
}

TEST_F(tty_defaults_file, lines_up_to_the_limit_are_whole) {
    // 32767 bytes before the newline, also with a carriage return after them.
    const std::string line = "ttyv0 m - - - - echo " + std::string(32767 - 21, 'y');
    ASSERT_EQ(line.size(), 32767u);
    for (const std::string end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        write_file(line + end);
        read_as("/dev/ttyv0");
        // The shell starts at offset 16, after "ttyv0 m - - - - ". Both line ends come back as a
        // bare newline, and a last line without one gets none added.
        EXPECT_EQ(std::string(settings.shell), line.substr(16) + (end.empty() ? "" : "\n"));
    }
}

}  // namespace
}  // namespace ttyxlat
