// read_shell_output on a non-blocking SOCK_SEQPACKET pair standing in for the
// master side: each message is one piece, as a pseudo-terminal hands over
// what the shell wrote.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/shell_output_read.h"

namespace ttyxlat {
namespace {

// Eight pieces of 4095 bytes make 32760 and leave 8 bytes, so a ninth does not fit.
constexpr std::size_t buffer_size = 32768;
constexpr std::size_t linux_piece = 4095;

struct gathering_case {
    const char* name;
    std::vector<std::size_t> pieces;    // waiting, in order
    // Adds up to the same total as `pieces`, because the test compares all that was returned with
    // all that was sent.
    std::vector<std::size_t> returned;  // what each call returns
};

const gathering_case gathering_cases[] = {
    {"short_output_is_read_once", {100, 200}, {100, 200}},
    {"a_stream_is_read_together", {linux_piece, linux_piece, linux_piece, 100}, {3 * linux_piece + 100}},
    {"nothing_more_ready", {linux_piece}, {linux_piece}},
    {"a_shorter_piece_ends_it", {linux_piece, 2000, linux_piece}, {linux_piece + 2000, linux_piece}},
    {"never_beyond_the_buffer", std::vector<std::size_t>(10, linux_piece), {8 * linux_piece, 2 * linux_piece}},
    {"pieces_of_another_size", {2048, 2048, 2048}, {3 * 2048}},
};

class shell_output_read_test : public ::testing::TestWithParam<gathering_case> {};

TEST_P(shell_output_read_test, returns_the_waiting_pieces_in_order) {
    const gathering_case& c = GetParam();
    int ends[2];
    // A read with less room than a SEQPACKET message drops the rest of it, so taking a ninth piece
    // into the last 8 bytes would lose data and fail the comparison below.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    std::string sent;
    for (std::size_t piece : c.pieces) {
        std::string bytes;
        // The letters run on across pieces: after a piece of 100 the next starts at 'w' (100 % 26
        // = 22), so pieces lost or swapped show.
        for (std::size_t i = 0; i < piece; ++i) bytes.push_back(static_cast<char>('a' + (sent.size() + i) % 26));
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        sent += bytes;
    }
    std::string received;
    std::vector<unsigned char> buffer(buffer_size);
    for (std::size_t expected : c.returned) {
        const ssize_t count = read_shell_output(ends[0], buffer.data(), buffer.size());
        // Must stop the test on a mismatch: -1 cast to std::size_t would give append a huge
        // length.
        ASSERT_EQ(count, static_cast<ssize_t>(expected));
        received.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
    }
    EXPECT_EQ(received, sent);
    // Needs the writing end still open, since a closed one would make read give 0 instead of -1.
    EXPECT_EQ(read_shell_output(ends[0], buffer.data(), buffer.size()), -1);  // nothing left: EAGAIN
    close(ends[0]);
    close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(cases, shell_output_read_test, ::testing::ValuesIn(gathering_cases),
                         [](const ::testing::TestParamInfo<gathering_case>& info) { return info.param.name; });

}  // namespace
}  // namespace ttyxlat
