// The bash completion as bash runs it: the completion function is called on
// a partial command line, and the candidates it offers are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {
namespace {

namespace fs = std::filesystem;

const std::string config_dir = TTYXLAT_TEST_CONFIG_DIR;
const std::string site_map = config_dir + "/ttyxlat-e2e-site.map";

struct completion_case {
    const char* name;
    std::vector<std::string> words;  // after "ttyxlat"; the last is being completed
    std::vector<std::string> offered;
    bool exactly;  // false: at least these, among others
};
// Test names in CTest show the case name, not a byte dump.
void PrintTo(const completion_case& c, std::ostream* out) { *out << c.name; }

class Completion : public ::testing::TestWithParam<completion_case> {
protected:
    void SetUp() override {
        fs::create_directories(config_dir);
        ASSERT_FALSE(fs::exists(site_map)) << "left over from another run";
        std::ofstream(site_map) << "input\n";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(site_map, ignored);
    }
};

// The candidates bash's completion function offers for `words`.
std::set<std::string> offered_for(const std::vector<std::string>& words, const temporary_directory& scratch) {
    run_options options;
    options.program = "/bin/bash";
    options.arguments = {"--norc", "--noprofile", "-c",
                         "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _ttyxlat && "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"",
                         TTYXLAT_TEST_COMPLETION, TTYXLAT_PROGRAM};
    options.arguments.insert(options.arguments.end(), words.begin(), words.end());
    options.working_directory = scratch.path();
    options.environment = {{"PATH", scratch.path() + "/bin:/usr/bin:/bin"}};
    plain_result result = run_plain(options);
    EXPECT_TRUE(result.exit.exited && result.exit.status == 0) << result.error;
    std::set<std::string> offered;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.insert(line);
    return offered;
}

TEST_P(Completion, OffersTheCandidates) {
    const completion_case& c = GetParam();
    temporary_directory scratch;
    scratch.write_file("notes.map", "input\n");
    scratch.write_file("other.txt", "");
    fs::create_directory(scratch.path() + "/bin");
    const std::string command = scratch.write_file("bin/ttyxlat-e2e-command", "#!/bin/sh\n");
    fs::permissions(command, fs::perms::owner_all);

    const std::set<std::string> offered = offered_for(c.words, scratch);
    const std::set<std::string> wanted(c.offered.begin(), c.offered.end());
    if (c.exactly) {
        EXPECT_EQ(offered, wanted);
    } else {
        for (const std::string& word : wanted) EXPECT_TRUE(offered.count(word)) << word;
    }
}

const completion_case completion_cases[] = {
    {"LongOption", {"--l"}, {"--list-codesets"}, true},
    {"Options", {"-"}, {"-u", "-f", "-p", "-d", "-c", "-h", "--help", "--version", "--"}, false},
    {"Codeset", {"-u", "KOI8-"}, {"KOI8-R", "KOI8-U"}, false},
    // A terminal's codeset: single-byte or multi-byte, never stateful.
    {"TerminalCodeset", {"-t", "KOI8-"}, {"KOI8-R", "KOI8-U"}, false},
    {"TerminalCodesetAttached", {"-tEUC-J"}, {"-tEUC-JP"}, false},
    // Case is ignored, as ttyxlat ignores it.
    {"CodesetInLowerCase", {"-u", "euc-"}, {"EUC-JP", "EUC-KR"}, false},
    {"CodesetWithoutHyphenInLowerCase", {"-u", "koi8"}, {"KOI8-R", "KOI8-U"}, false},
    {"TerminalCodesetInLowerCase", {"-t", "shift_"}, {"SHIFT_JIS"}, false},
    {"NoStatefulTerminalCodeset", {"-t", "ISO-2022-J"}, {}, true},
    // The ISO 646 national sets are refused; ISO646-US is ASCII.
    {"RefusedCodesetsLeftOut", {"-u", "ISO646-"}, {"ISO646-US"}, true},
    // Map files: those in the configuration directory and files here.
    {"MapInConfigurationDirectory", {"-f", "ttyxlat-e2e-s"}, {"ttyxlat-e2e-site.map"}, true},
    {"MapFileHere", {"-f", "no"}, {"notes.map"}, true},
    {"MapAfterGroupedOptions", {"-qf", "ttyxlat-e2e-s"}, {"ttyxlat-e2e-site.map"}, true},
    {"PtyForms", {"-p", ""}, {"-", "unix98", "auto"}, true},
    // After the options: a command, then that command's arguments.
    {"Command", {"-q", "ttyxlat-e2e-c"}, {"ttyxlat-e2e-command"}, true},
    {"CommandAfterOptionArguments", {"-u", "KOI8-R", "-fnotes.map", "--", "ttyxlat-e2e-c"},
     {"ttyxlat-e2e-command"}, true},
    {"CommandArgument", {"-q", "ttyxlat-e2e-command", "ot"}, {"other.txt"}, true},
};

INSTANTIATE_TEST_SUITE_P(Bash, Completion, ::testing::ValuesIn(completion_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ttyxlat::testing
