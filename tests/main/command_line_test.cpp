// The command line's pure parts: the default log path and the requests that
// need no run.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ttyxlat::testing
