// The command line's pure parts: the default log path, the requests that
// need no run, and the diagnostics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "main/command_line.h"

namespace ttyxlat::testing {
namespace {

TEST(default_log_path, joins_tmpdir_and_the_name_with_one_slash) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/tmp/ttyxlat.log"},
        {"", "/tmp/ttyxlat.log"},
        {"/var/tmp", "/var/tmp/ttyxlat.log"},
        {"/var/tmp/", "/var/tmp/ttyxlat.log"},
        {"/var/tmp//", "/var/tmp/ttyxlat.log"},
        {"/", "/ttyxlat.log"},
        {"relative", "relative/ttyxlat.log"},
    };
    for (auto [tmpdir, expected] : cases) {
        SCOPED_TRACE(tmpdir ? tmpdir : "(unset)");
        EXPECT_STREQ(default_log_path(tmpdir), expected);
    }
}

struct parsed {
    int usage_errors;
    command_line_request request;
    settings_record settings;
};

parsed parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ttyxlat");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    parsed result{0, command_line_request::run, {}};
    pty_choice choice;
    result.usage_errors =
        parse_command_line(static_cast<int>(arguments.size()), argv.data(), result.settings, choice, &result.request);
    return result;
}

TEST(parse_command_line, long_help_and_version_are_requests_not_errors) {
    struct request_case {
        std::vector<std::string> arguments;
        int usage_errors;
        command_line_request request;
    };
    const request_case cases[] = {
        {{"--help"}, 0, command_line_request::help},
        {{"--version"}, 0, command_line_request::version},
        {{"-q", "--version"}, 0, command_line_request::version},
        // The first request answers; what follows is not looked at.
        {{"--help", "--version"}, 0, command_line_request::help},
        {{"--version", "-y"}, 0, command_line_request::version},
        // Errors before it still count; -h stays a usage error.
        {{"-A", "x", "--help"}, 1, command_line_request::help},
        {{"-h"}, 1, command_line_request::run},
        {{"--no-such-option"}, 1, command_line_request::run},
        // After the first argument that is no option nothing is parsed.
        {{"file", "--help"}, 0, command_line_request::run},
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        parsed result = parse(c.arguments);
        EXPECT_EQ(result.usage_errors, c.usage_errors);
        EXPECT_EQ(result.request, c.request);
    }
}

// Standard error, caught for the time of one parse.
std::string errors_of_parse(std::vector<std::string> arguments, int& usage_errors) {
    // Started by a path under another name: the messages still say ttyxlat.
    arguments.insert(arguments.begin(), "/opt/elsewhere/renamed");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::FILE* caught = std::tmpfile();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(caught), 2);
    settings_record settings;
    pty_choice choice;
    usage_errors = parse_command_line(static_cast<int>(arguments.size()), argv.data(), settings, choice);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(caught);
    for (int c; (c = std::fgetc(caught)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(caught);
    return text;
}

TEST(parse_command_line, every_diagnostic_is_one_line_under_the_programs_own_name) {
    const std::string forms =
        "not a pseudo-terminal specification: use -, unix98, auto, /dev/ttyXY or /dev/ttyXY-ZW, or several "
        "separated by commas\n";
    struct message_case {
        std::vector<std::string> arguments;
        std::string errors;
        int usage_errors;
    };
    const message_case cases[] = {
        {{"-y"}, "ttyxlat: invalid option -- 'y'\n", 1},
        {{"-qy"}, "ttyxlat: invalid option -- 'y'\n", 1},
        {{"-s"}, "ttyxlat: option requires an argument -- 's'\n", 1},
        {{"--bogus"}, "ttyxlat: unrecognized option '--bogus'\n", 1},
        {{"--version=2"}, "ttyxlat: option '--version=2' doesn't allow an argument\n", 1},
        // -? is the usage request, quietly, alone or in a group.
        {{"-?"}, "", 1},
        {{"-q?"}, "", 1},
        {{"-A", "x"}, "ttyxlat: Unknown key: -A\n", 1},
        {{"-p", "bogus"}, "ttyxlat: -p bogus: " + forms, 1},
        // Named whole, though parsing cuts it at its commas.
        {{"-p", "/dev/ttyp0,x"}, "ttyxlat: -p /dev/ttyp0,x: " + forms, 1},
        // "-y" told once: what getopt keeps of it does not make -? an error.
        {{"-y", "-?"}, "ttyxlat: invalid option -- 'y'\n", 2},
        {{"-p", "/dev/ttyp0,/dev/ttyq0-qf"}, "", 0},
        {{"-f", ""}, "ttyxlat: -f needs a file name, not an empty argument\n", 1},
        {{"-u", ""}, "ttyxlat: -u needs a codeset name, not an empty argument\n", 1},
        {{"-f", "my maps/x.map (new)", "-u", "KOI8-R"}, "", 0},
        {{"-c", "-x"}, "ttyxlat: -c cannot be used with -x\n", 1},
        {{"-c", "ls"}, "ttyxlat: -c cannot be used with a command; it reads standard input\n", 1},
        {{"-s", "a", "cmd"}, "ttyxlat: -s cannot be used with a command after the options\n", 1},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        int usage_errors = -1;
        EXPECT_EQ(errors_of_parse(c.arguments, usage_errors), c.errors);
        EXPECT_EQ(usage_errors, c.usage_errors);
    }
}

}  // namespace
}  // namespace ttyxlat::testing
