// The per-terminal defaults file, run through the built program: a line keyed
// by the test terminal's base name is written before the program starts.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
const std::string defaults_path = config_dir + "/default";
// A map whose one output line shows that it was loaded: Q becomes Z, and the
// banner counts 2048 + 1 bytes.
const std::string map_contents = "output\nQ Z\n";
const int map_table_bytes = 2049;
const std::string config_map_name = "ttyxlat-e2e-defaults.map";

std::string banner(int table_bytes) {
    return "\r\nttyxlat started with " + std::to_string(table_bytes) + " bytes in tables\r\n";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void write_whole_file(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    if (!file) throw std::runtime_error("cannot write " + path);
}

class TtyDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(config_dir);
        ASSERT_FALSE(std::filesystem::exists(defaults_path)) << "left over from another run";
        ASSERT_FALSE(std::filesystem::exists(config_dir + "/trivial.map")) << "left over from another run";
        map_path = scratch.write_file("e2e.map", map_contents);
    }

    // The file goes while the session still holds its terminal, so no other
    // test's terminal can have that name and read the line.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(defaults_path, ignored);
        std::filesystem::remove(config_dir + "/" + config_map_name, ignored);
        std::filesystem::remove(config_dir + "/trivial.map", ignored);
    }

    // Starts the program in the scratch directory after writing the defaults
    // file that `file_for_key` makes from the terminal's key (nullptr: none).
    pty_session& start(run_options options, std::function<std::string(const std::string& key)> file_for_key) {
        options.working_directory = scratch.path();
        options.argument0 = "ttyxlat";
        options.before_start = [&](const std::string& terminal_name) {
            key = terminal_name.substr(terminal_name.rfind('/') + 1);
            if (file_for_key) write_whole_file(defaults_path, file_for_key(key));
        };
        return session.emplace(options);
    }

    pty_session& start_with_line(const std::string& fields_after_key, std::vector<std::string> arguments = {}) {
        run_options options;
        options.arguments = std::move(arguments);
        return start(options, [&](const std::string& k) { return k + " " + fields_after_key; });
    }

    temporary_directory scratch;
    std::string map_path;
    std::string key;
    std::optional<pty_session> session;
};

exit_result exit_shell(pty_session& session) {
    session.send("exit\r");
    return session.wait_exit(5s);
}

TEST_F(TtyDefaults, MatchingLineLoadsItsMapFileFromTheConfigurationDirectory) {
    write_whole_file(config_dir + "/" + config_map_name, map_contents);
    // Indented, with blanks and tabs between the fields.
    run_options options;
    pty_session& s = start(options, [](const std::string& k) {
        return " \t" + k + " \t  " + config_map_name + "\n";
    });
    ASSERT_TRUE(s.wait_for(banner(map_table_bytes), 5s)) << s.output();
    s.send("echo Q$((1+1))\r");
    ASSERT_TRUE(s.wait_for("Z2", 5s)) << s.output();
    exit_result result = exit_shell(s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(s.error_output(), "");
}

// A line that names no map implies "trivial.map": loaded when it exists in
// the configuration directory (one in the folder ttyxlat starts in is not
// the user's choice, and is passed over), else the built-in trivial table,
// silently. A map the line names is needed.
enum class trivial_map_at { nowhere, configuration_directory, working_directory };

struct implied_map_case {
    const char* name;
    std::string fields_after_key;
    trivial_map_at trivial_map;
    std::optional<int> banner_bytes;  // none: start-up fails for the missing map
    std::string missing_map;          // the map named in the failure message
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const implied_map_case& c, std::ostream* out) { *out << c.name; }

class ImpliedMap : public TtyDefaults, public ::testing::WithParamInterface<implied_map_case> {};

TEST_P(ImpliedMap, DecidesTheTables) {
    const implied_map_case& c = GetParam();
    if (c.trivial_map == trivial_map_at::configuration_directory)
        write_whole_file(config_dir + "/trivial.map", map_contents);
    if (c.trivial_map == trivial_map_at::working_directory) scratch.write_file("trivial.map", map_contents);
    pty_session& s = start_with_line(c.fields_after_key);
    if (!c.banner_bytes) {
        exit_result result = s.wait_exit(10s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        // Named, and missing: its paths and reasons, nothing more.
        EXPECT_EQ(s.error_output(), "ttyxlat: " + c.missing_map + ": No such file or directory\nttyxlat: " +
                                        config_dir + "/" + c.missing_map + ": No such file or directory\n");
        EXPECT_EQ(s.output(), "");
        return;
    }
    ASSERT_TRUE(s.wait_for(banner(*c.banner_bytes), 10s)) << s.output();
    s.send("echo Q$((1+1))\r");
    const bool loaded = c.trivial_map == trivial_map_at::configuration_directory;
    ASSERT_TRUE(s.wait_for(loaded ? "Z2" : "Q2", 10s)) << s.output();
    exit_result result = exit_shell(s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(s.error_output(), "");
}

const implied_map_case implied_map_cases[] = {
    {"KeyOnlyWithoutTrivialMap", "\n", trivial_map_at::nowhere, 2304, ""},
    {"KeyOnlyWithTrivialMap", "\n", trivial_map_at::configuration_directory, map_table_bytes, ""},
    {"KeyOnlyTrivialMapInWorkingDirectoryPassedOver", "\n", trivial_map_at::working_directory, 2304, ""},
    {"DashTrivialMapInWorkingDirectoryPassedOver", "- - - - -\n", trivial_map_at::working_directory, 2304, ""},
    {"NamedMapMissing", "ttyxlat-e2e-no-such.map\n", trivial_map_at::nowhere, std::nullopt,
     "ttyxlat-e2e-no-such.map"},
    {"TrivialMapNamedAndMissing", "trivial.map - - - - -\n", trivial_map_at::nowhere, std::nullopt, "trivial.map"},
};

INSTANTIATE_TEST_SUITE_P(TtyDefaults, ImpliedMap, ::testing::ValuesIn(implied_map_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// -f names its map: missing, it fails even where the line implied one.
TEST_F(TtyDefaults, MissingMapFileOptionFailsOverAnImpliedMap) {
    pty_session& s = start_with_line("\n", {"-f", "ttyxlat-e2e-no-such.map"});
    exit_result result = s.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(s.error_output(), "ttyxlat: ttyxlat-e2e-no-such.map: No such file or directory\nttyxlat: " +
                                    config_dir + "/ttyxlat-e2e-no-such.map: No such file or directory\n");
}

// Field 4: anything that begins with "+" is quiet; the command line can add
// -q but nothing there takes quiet away again.
struct quiet_case {
    const char* name;
    std::string quiet_field;
    std::vector<std::string> arguments;
    bool banner;
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const quiet_case& c, std::ostream* out) { *out << c.name; }

class QuietField : public TtyDefaults, public ::testing::WithParamInterface<quiet_case> {};

TEST_P(QuietField, DecidesTheBanner) {
    const quiet_case& c = GetParam();
    pty_session& s = start_with_line(map_path + " - " + c.quiet_field + " - - echo shell-ran\n", c.arguments);
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(s.output(), "shell-ran")) << s.output();
    EXPECT_EQ(contains(s.output(), banner(map_table_bytes)), c.banner) << s.output();
    EXPECT_EQ(contains(s.output(), "ttyxlat ended."), c.banner) << s.output();
    EXPECT_EQ(s.error_output(), "");
}

const quiet_case quiet_cases[] = {
    {"Plus", "+", {}, false},
    {"Dash", "-", {}, true},
    {"OptionSwitchesQuietOn", "-", {"-q"}, false},
    // The log goes to the scratch directory, the working directory.
    {"OptionsCannotSwitchQuietOff", "+", {"-x", "-dttyxlat-e2e.log"}, false},
};

INSTANTIATE_TEST_SUITE_P(TtyDefaults, QuietField, ::testing::ValuesIn(quiet_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TtyDefaults, ShellFieldIsTheRestOfTheLine) {
    pty_session& s = start_with_line(map_path + " - - - - echo 'via   defaults'; exit 3\n");
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 3);  // the shell's own status is passed on
    EXPECT_TRUE(contains(s.output(), "via   defaults\r\n")) << s.output();
}

// "-" alone runs the default shell, interactive. (The white space and line
// ends that may follow are the unit tests'.)
TEST_F(TtyDefaults, DashShellFieldIsTheDefaultShell) {
    pty_session& s = start_with_line(map_path + " - - - - -\n");
    ASSERT_TRUE(s.wait_for(banner(map_table_bytes), 10s)) << s.output();
    s.send("echo interactive-$((2*2))\r");
    ASSERT_TRUE(s.wait_for("interactive-4", 10s)) << s.output();
    exit_result result = exit_shell(s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(s.error_output(), "");
}

TEST_F(TtyDefaults, ShellOptionReplacesTheShellField) {
    pty_session& s = start_with_line(map_path + " - - - - echo from-line\n", {"-s", "echo from-option"});
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(s.output(), "from-option")) << s.output();
    EXPECT_FALSE(contains(s.output(), "from-line")) << s.output();
}

// Operands replace the line's shell, as -s does.
TEST_F(TtyDefaults, OperandsReplaceTheShellField) {
    pty_session& s = start_with_line(map_path + " - - - - echo from-line\n", {"printf", "%s|", "from operands"});
    exit_result result = s.wait_exit(10s);
    ASSERT_TRUE(result.exited);
    EXPECT_TRUE(contains(s.output(), "from operands|")) << s.output();
    EXPECT_FALSE(contains(s.output(), "from-line")) << s.output();
}

TEST_F(TtyDefaults, MapFileOptionReplacesTheMapField) {
    pty_session& s = start_with_line("ttyxlat-e2e-no-such.map\n", {"-f", map_path});
    ASSERT_TRUE(s.wait_for(banner(map_table_bytes), 5s)) << s.output();
    exit_result result = exit_shell(s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(s.error_output(), "");
}

TEST_F(TtyDefaults, AutoPtyFieldScansForBsdPairsAndFindsNone) {
    pty_session& s = start_with_line(map_path + " auto - - - echo never-ran\n");
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(s.error_output(),
              "ttyxlat: ERROR: No free ptys: no BSD pseudo-terminal (/dev/ptyXY) exists here (-p unix98 uses "
              "openpty)\n");
    EXPECT_FALSE(contains(s.output(), "never-ran"));
    // Never started, so never ended.
    EXPECT_FALSE(contains(s.output(), "ttyxlat started"));
    EXPECT_FALSE(contains(s.output(), "ttyxlat ended."));
}

// A pseudo-terminal field that is no specification, wherever the mistake
// stands in it: the file and the field are named, and nothing starts.
TEST_F(TtyDefaults, BadPtyFieldIsNamedWithTheFile) {
    for (const std::string field : {"bogus", "unix98,bogus", "/dev/ttyP0"}) {
        SCOPED_TRACE(field);
        pty_session& s = start_with_line(map_path + " " + field + " - - - echo never-ran\n");
        exit_result result = s.wait_exit(5s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(s.error_output(), "ttyxlat: " + defaults_path + ": line for " + key + ": pseudo-terminal field '" +
                                        field + "': not a pseudo-terminal specification\n");
        EXPECT_EQ(s.output(), "");
    }
    // Longer than the 16 bytes the field may hold: what was read is named too.
    pty_session& s = start_with_line(map_path + " /dev/ttyp0,/dev/ttyq0 - - - echo never-ran\n");
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(s.error_output(), "ttyxlat: " + defaults_path + ": line for " + key +
                                    ": pseudo-terminal field '/dev/ttyp0,/dev/ttyq0': read as its first 16 bytes, "
                                    "'/dev/ttyp0,/dev/', which are not a pseudo-terminal specification\n");
}

// An implied trivial.map that is there but cannot be read: its path and
// why, not a usage text.
TEST_F(TtyDefaults, UnreadableImpliedMapNamesItsPath) {
    std::filesystem::create_directory(config_dir + "/trivial.map");
    pty_session& s = start_with_line("- - - - - echo never-ran\n");
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string errors = s.error_output();
    EXPECT_TRUE(contains(errors, "ttyxlat: " + config_dir + "/trivial.map: Is a directory\n")) << errors;
    EXPECT_FALSE(contains(errors, "no one table")) << errors;
    EXPECT_FALSE(contains(errors, "Usage:")) << errors;
    EXPECT_EQ(s.output(), "");
}

TEST_F(TtyDefaults, LaterPtyOptionChoosesOpenptyAgain) {
    pty_session& s = start_with_line(map_path + " auto - - - echo shell-ran\n", {"-p", "-"});
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(s.output(), banner(map_table_bytes))) << s.output();
    EXPECT_TRUE(contains(s.output(), "shell-ran")) << s.output();
    EXPECT_EQ(s.error_output(), "");
}

// Standard input from a file: no terminal to name, so even a line for the
// terminal on standard output is not read.
TEST_F(TtyDefaults, InputFromAFileSkipsTheDefaultsFile) {
    const std::string input = scratch.write_file("input", "");
    run_options options;
    options.stdin_file = input;
    pty_session& s = start(options, [](const std::string& k) {
        return k + " ttyxlat-e2e-no-such.map auto + - - echo never-ran\n";
    });
    exit_result result = s.wait_exit(5s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // The empty input ends the shell with an end of file, not with a message.
    EXPECT_EQ(s.error_output(), "");
    EXPECT_TRUE(contains(s.output(), "ttyxlat started with 2304 bytes in tables")) << s.output();
    EXPECT_TRUE(contains(s.output(), "ttyxlat ended.")) << s.output();
}

// Nothing applies and nothing is said.
TEST_F(TtyDefaults, NonMatchingKeyOrMissingFileIsSilent) {
    const std::vector<std::function<std::string(const std::string&)>> files = {
        nullptr,
        [](const std::string& k) { return "not-" + k + " ttyxlat-e2e-no-such.map auto + - - echo never-ran\n"; },
        // The key is compared whole, not as a prefix. (No real terminal is
        // named so: a test running alongside must not match this line.)
        [](const std::string& k) { return k + "x ttyxlat-e2e-no-such.map auto + - - echo never-ran\n"; },
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        run_options options;
        pty_session& s = start(options, files[i]);
        ASSERT_TRUE(s.wait_for(banner(2304), 5s)) << s.output();
        exit_result result = exit_shell(s);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(s.error_output(), "");
        EXPECT_FALSE(contains(s.output(), "never-ran"));
        std::error_code ignored;
        std::filesystem::remove(defaults_path, ignored);
    }
}

}  // namespace
}  // namespace ttyxlat::testing
