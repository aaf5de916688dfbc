// The shell inherits descriptors 0, 1 and 2, all on its own pseudo-terminal,
// and nothing else: not the map file, not the wake-up pipe, not the master
// side, not a log, whatever options the program ran with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "stress/stress_support.h"
#include "support/stream_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto generous = 60s;

// The shell lists its own descriptors (`$$` is the shell, not ls).
constexpr char list_descriptors[] = "ls -l /proc/$$/fd/; true";

// Descriptor number to what it points at, from `ls -l` lines "... 3 -> target".
std::map<int, std::string> descriptors_in(const std::string& listing) {
    std::map<int, std::string> descriptors;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        std::size_t number_start = line.rfind(' ', arrow - 1) + 1;
        descriptors[std::stoi(line.substr(number_start, arrow - number_start))] = line.substr(arrow + 4);
    }
    return descriptors;
}

void expect_only_the_terminal(const std::string& listing) {
    std::map<int, std::string> descriptors = descriptors_in(listing);
    ASSERT_EQ(descriptors.size(), 3u) << listing;
    for (int fd = 0; fd <= 2; ++fd) {
        ASSERT_EQ(descriptors.count(fd), 1u) << listing;
        EXPECT_EQ(descriptors[fd].rfind("/dev/pts/", 0), 0u) << listing;
        EXPECT_EQ(descriptors[fd], descriptors[0]) << listing;
    }
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct descriptor_case {
    const char* name;
    std::vector<std::string> options;  // "MAP", "LOG" and "OUT" stand for files in a temporary directory
};

void PrintTo(const descriptor_case& test_case, std::ostream* out) { *out << test_case.name; }

class ShellDescriptors : public ::testing::TestWithParam<descriptor_case> {};

TEST_P(ShellDescriptors, AreOnlyTheThreeStandardOnes) {
    temporary_directory directory;
    const std::string map = directory.write_file("test.map", "output\n0xe9 0xc3 0xa9\ncontrol\n- 0x0e\n+ 0x0f\n");
    const std::string log = directory.path() + "/ttyxlat.log";
    const std::string out = directory.write_file("out", "");
    stream_options options;
    for (const std::string& option : GetParam().options)
        options.arguments.push_back(option == "MAP" ? map : option == "LOG" ? "-d" + log : option == "OUT" ? out : option);
    options.arguments.insert(options.arguments.end(), {"-s", list_descriptors});
    stream_session session(options);
    std::string listing;
    stream_exit result = session.read_to_end(
        [&](std::string_view bytes) {
            listing.append(bytes);
            return true;
        },
        reader_pace{}, generous);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    if (listing.find(" -> ") == std::string::npos) listing = read_file(out);  // -o sent it there
    expect_only_the_terminal(listing);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ShellDescriptors,
    ::testing::Values(descriptor_case{"TrivialTable", {}}, descriptor_case{"MapFile", {"-f", "MAP"}},
                      descriptor_case{"Codeset", {"-u", "KOI8-R"}},
                      descriptor_case{"MapFileCodesetAndLogPath", {"-u", "ISO-8859-1", "-f", "MAP", "LOG"}},
                      descriptor_case{"OutputDevice", {"-o", "OUT", "-f", "MAP"}},
                      descriptor_case{"NoFlowControlChangeQuiet", {"-x", "-q", "-f", "MAP"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output non-blocking or a pipe changes nothing for the shell.
TEST(ShellDescriptors, AreTheSameWithAPipeForOutput) {
    stream_options options;
    options.arguments = {"-u", "ISO-8859-1", "-s", list_descriptors};
    options.output_to_pipe = true;
    options.output_non_blocking = true;
    stream_session session(options);
    std::string listing;
    stream_exit result = session.read_to_end(
        [&](std::string_view bytes) {
            listing.append(bytes);
            return true;
        },
        reader_pace{}, generous);
    ASSERT_TRUE(result.exit.exited);
    expect_only_the_terminal(listing);
}

}  // namespace
}  // namespace ttyxlat::testing
