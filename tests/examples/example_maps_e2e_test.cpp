// The example map files at work: the program loads each one, a sample is
// typed or printed in its shell, and what arrives is compared with a
// hand-written expectation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

const std::string examples_dir = TTYXLAT_EXAMPLES_DIR;
const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
constexpr auto shell_timeout = 10s;
const std::string prompt = "ready> ";

std::string banner(int table_bytes) {
    return "\r\nttyxlat started with " + std::to_string(table_bytes) + " bytes in tables\r\n";
}

struct map_sample {
    const char* name;
    std::vector<std::string> arguments;  // the map's path is added after these
    std::string map;
    std::string typed;     // a command line, typed as the keys come
    std::string expected;  // a whole line of what the user sees, UTF-8 unless said
};

std::ostream& operator<<(std::ostream& out, const map_sample& sample) { return out << sample.name; }

class ExampleMap : public ::testing::TestWithParam<map_sample> {};

TEST_P(ExampleMap, ShowsTheSampleAsItsCommentsPromise) {
    const map_sample& sample = GetParam();
    run_options options;
    options.arguments = sample.arguments;
    options.arguments.push_back("-f");
    options.arguments.push_back(examples_dir + "/" + sample.map);
    // Typing waits for the prompt, so the echo never runs ahead of it.
    options.environment = {{"PS1", prompt}};
    pty_session session(options);
    ASSERT_TRUE(session.wait_for(prompt, shell_timeout)) << session.output() << session.error_output();
    std::size_t from = session.output().size();
    session.send(sample.typed + "\r");
    // The line as the shell printed it, not the echo of what was typed.
    EXPECT_TRUE(session.wait_for("\n" + sample.expected + "\r\n", shell_timeout, from))
        << ::testing::PrintToString(session.output().substr(from));
    session.send("exit\r");
    exit_result result = session.wait_exit(shell_timeout);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Samples, ExampleMap, ::testing::Values(
    // Output passes unchanged, a Latin-1 byte included.
    map_sample{"Trivial", {}, "trivial.map", "printf 'caf\\351 \\001\\n'", "caf\351 \001"},
    // Dead keys and letters become Latin-1 bytes, which -u shows as UTF-8;
    // a dead key and Space give the key itself.
    map_sample{"DeadKeys", {"-u", "ISO-8859-1"}, "latin1-deadkeys.map",
               "echo caf'e na\"ive ^o`a~N 'A", "café naïve ôàÑ Á"},
    map_sample{"DeadKeyAndSpace", {"-u", "ISO-8859-1"}, "latin1-deadkeys.map",
               "echo \" a' b\"  ' c\" d'  ^ ~ ", "a'b c\"d ^~"},
    // A dead key followed by a key its table does not map sends both: the
    // shell's Latin-1 bytes reach the user unchanged without -u.
    map_sample{"DeadKeyNeverEatsAKey", {}, "latin1-deadkeys.map", "echo \"don't 'x '1 'e\"",
               "don't 'x '1 \351"},
    map_sample{"DeadKeyThenEnter", {}, "latin1-deadkeys.map", "echo it\\'", "it'"},
    // Under -u the dead key goes before a UTF-8 character it does not
    // combine with, and the character is converted as typed.
    map_sample{"DeadKeyBeforeACharacter", {"-u", "ISO-8859-1"}, "latin1-deadkeys.map",
               "echo it\\'\"don't 'x '1 'e 'é ~ü\"", "it'don't 'x '1 é 'é ~ü"},
    map_sample{"SevenBit", {}, "latin1-ascii.map",
               "printf 'Caf\\351 na\\357ve, Stra\\337e \\251 \\275 \\253x\\273\\n'",
               "Cafe naive, Strasse (c) 1/2 <<x>>"},
    // SO passes UTF-8 untouched until SI; ESC ( A becomes ESC ( B.
    map_sample{"ControlAndEscape", {"-u", "ISO-8859-1"}, "passthrough.map",
               "printf '\\016caf\\303\\251\\017 caf\\351 \\033(A#\\033(B\\n'",
               "café café \033(B#\033(B"}),
    [](const auto& info) { return std::string(info.param.name); });

// A defaults line that names no map loads trivial.map from the configuration
// directory; the example is the file to put there.
class TrivialMapInConfigDirectory : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(config_dir + "/default", ignored);
        std::filesystem::remove(config_dir + "/trivial.map", ignored);
    }
};

TEST_F(TrivialMapInConfigDirectory, IsLoadedForAKeyOnlyDefaultsLine) {
    std::filesystem::create_directories(config_dir);
    ASSERT_FALSE(std::filesystem::exists(config_dir + "/default")) << "left over from another run";
    std::filesystem::copy_file(examples_dir + "/trivial.map", config_dir + "/trivial.map",
                               std::filesystem::copy_options::overwrite_existing);
    run_options options;
    options.before_start = [](const std::string& terminal_name) {
        std::ofstream(config_dir + "/default") << terminal_name.substr(terminal_name.rfind('/') + 1) << "\n";
    };
    pty_session session(options);
    // 2048 for the output table and nothing more: the map was loaded (the
    // built-in trivial table would add 256).
    ASSERT_TRUE(session.wait_for(banner(2048), shell_timeout)) << session.output() << session.error_output();
    session.send("exit\r");
    EXPECT_TRUE(session.wait_exit(shell_timeout).exited);
    EXPECT_EQ(session.error_output(), "");
}

}  // namespace
}  // namespace ttyxlat::testing
