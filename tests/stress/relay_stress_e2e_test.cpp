// Large amounts of shell output through the built program, checked byte for
// byte by a hash of the stream as it arrives: with a fast reader, with a slow
// one, with standard output made non-blocking by someone else, and with a
// shell that writes a block and exits at once.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "stress/stress_support.h"
#include "support/stream_session.h"

namespace ttyxlat::testing {
namespace {

constexpr auto generous = 300s;

struct big_output_case {
    const char* name;
    std::size_t ci_mib;
    std::size_t full_mib;
    reader_pace pace;
    bool non_blocking;
};

void PrintTo(const big_output_case& test_case, std::ostream* out) { *out << test_case.name; }

class BigOutput : public ::testing::TestWithParam<big_output_case> {};

// The shell prints `size` bytes of a repeated Latin-1 line and exits; the
// user sees their UTF-8 form, and the terminal gets its attributes back.
TEST_P(BigOutput, ArrivesWholeAsUtf8) {
    const big_output_case& test_case = GetParam();
    const std::size_t size = stress_size(test_case.ci_mib, test_case.full_mib) * mebibyte;
    temporary_directory directory;
    const std::string line = latin1_line();
    const std::string line_file = directory.write_file("line", line);

    stream_options options;
    options.arguments = {"-q", "-u", "ISO-8859-1", "-s",
                         "stty -opost && yes \"$(cat " + quoted(line_file) + ")\" | head -c " +
                             std::to_string(size)};
    options.output_non_blocking = test_case.non_blocking;
    stream_session session(options);
    hashing_consumer received;
    stream_exit result = session.read_to_end(std::ref(received), test_case.pace, generous);

    ASSERT_TRUE(result.exit.exited) << "still running after " << received.hash.length() << " bytes";
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(session.error_output(), "");
    const std::string period = line + "\n";
    const std::size_t expected_length = (size / period.size()) * latin1_to_utf8(period).size() +
                                        latin1_to_utf8(period.substr(0, size % period.size())).size();
    EXPECT_EQ(received.hash.length(), expected_length);
    EXPECT_EQ(received.hash.finish(), hash_of_repeated(period, size, latin1_to_utf8));
    EXPECT_TRUE(same_attributes(session.attributes(), session.initial_attributes()));
}

INSTANTIATE_TEST_SUITE_P(
    Stress, BigOutput,
    ::testing::Values(big_output_case{"FastReader", 32, 256, reader_pace{}, false},
                      // Short reads with a pause now and then: the program's
                      // writes are taken a few hundred bytes at a time.
                      big_output_case{"SlowReader", 32, 256, reader_pace{509, 1024, 1ms}, false},
                      big_output_case{"NonBlockingOutput", 8, 64, reader_pace{509, 256, 2ms}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output non-blocking and a reader that stops for a while: the
// program waits for room instead of spinning, and loses nothing.
TEST(NonBlockingOutput, WaitsForAStalledReaderWithoutSpinning) {
    constexpr std::size_t size = 4 * mebibyte;
    temporary_directory directory;
    const std::string line = latin1_line();
    const std::string line_file = directory.write_file("line", line);
    stream_options options;
    options.arguments = {"-q", "-u", "ISO-8859-1", "-s",
                         "stty -opost && yes \"$(cat " + quoted(line_file) + ")\" | head -c " +
                             std::to_string(size)};
    options.output_non_blocking = true;
    stream_session session(options);

    hashing_consumer received;
    ASSERT_TRUE(session.read_while(
        [&](std::string_view bytes) {
            received(bytes);
            return received.hash.length() < mebibyte;
        },
        reader_pace{}, generous));
    const double cpu_before_stall = session.cpu_seconds();
    std::this_thread::sleep_for(3s);
    // A program retrying its write in a loop would have burnt these seconds.
    EXPECT_LT(session.cpu_seconds() - cpu_before_stall, 1.0);

    stream_exit result = session.read_to_end(std::ref(received), reader_pace{}, generous);
    ASSERT_TRUE(result.exit.exited);
    EXPECT_EQ(result.exit.status, 0);
    EXPECT_EQ(session.error_output(), "");
    EXPECT_EQ(received.hash.finish(), hash_of_repeated(line + "\n", size, latin1_to_utf8));
}

// A different pseudo-random block for each run, every byte but NUL and ESC,
// so nothing in it is dropped or switches the filter.
std::string random_block(std::size_t size, std::uint32_t state) {
    std::string block(size, '\0');
    for (char& byte : block) {
        state = state * 1664525u + 1013904223u;
        unsigned value = 1 + (state >> 24) % 255;
        byte = static_cast<char>(value == 0x1b ? 'E' : value);
    }
    return block;
}

// The shell writes a block larger than every buffer on the way and exits at
// once: what was still in the pseudo-terminal when it exited reaches the
// user too. Odd runs go through the codeset tables.
TEST(BlockThenExit, TheTailIsNeverLost) {
    const int runs = static_cast<int>(stress_size(20, 100));
    temporary_directory directory;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::size_t size = 256 * 1024 + static_cast<std::size_t>(run) * 4099;
        const std::string block = random_block(size, static_cast<std::uint32_t>(run));
        const std::string file = directory.write_file("block", block);
        const bool codeset = run % 2 == 1;
        stream_options options;
        options.arguments = {"-q", "-s", "stty -opost && exec cat " + quoted(file)};
        if (codeset) options.arguments.insert(options.arguments.begin(), {"-u", "ISO-8859-1"});
        stream_session session(options);
        hashing_consumer received;
        stream_exit result = session.read_to_end(std::ref(received), reader_pace{}, generous);
        ASSERT_TRUE(result.exit.exited);
        EXPECT_EQ(result.exit.status, 0);
        const std::string expected = codeset ? latin1_to_utf8(block) : block;
        ASSERT_EQ(received.hash.length(), expected.size());
        bench::stream_hash expected_hash;
        expected_hash.update(reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
        ASSERT_EQ(received.hash.finish(), expected_hash.finish());
    }
}

}  // namespace
}  // namespace ttyxlat::testing
