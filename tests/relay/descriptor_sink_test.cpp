// write_all on a descriptor someone made non-blocking: it waits for room
// instead of failing, gives up at a fatal signal, and delivers everything
// when only the shell has exited.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "session/session_state.h"
#include "relay/descriptor_sink.h"

namespace ttyxlat {
namespace {

using namespace std::chrono_literals;

class NonBlockingPipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        close(ends_[0]);
        close(ends_[1]);
    }

    // Reads everything, after a pause long enough for the writer to find
    // the pipe full and wait on it.
    std::thread slow_reader(std::string& into, std::size_t total) {
        return std::thread([this, &into, total] {
            std::this_thread::sleep_for(300ms);
            std::vector<char> buffer(4096);
            while (into.size() < total) {
                ssize_t n = read(ends_[0], buffer.data(), buffer.size());
                if (n <= 0) break;
                into.append(buffer.data(), static_cast<std::size_t>(n));
            }
        });
    }

    int ends_[2] = {-1, -1};
    signal_flags signals_;
};

// Four times what a pipe holds.
std::vector<unsigned char> many_bytes() {
    std::vector<unsigned char> bytes(4 * 65536);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

TEST_F(NonBlockingPipe, write_all_waits_for_room_and_delivers_everything) {
    const std::vector<unsigned char> bytes = many_bytes();
    std::string received;
    std::thread reader = slow_reader(received, bytes.size());
    EXPECT_EQ(write_all(ends_[1], bytes.data(), bytes.size(), signals_, "pipe"), write_outcome::written);
    reader.join();
    EXPECT_EQ(received, std::string(bytes.begin(), bytes.end()));
}

TEST_F(NonBlockingPipe, write_all_keeps_waiting_after_the_shell_exited) {
    signals_.stop_requested = 1;
    signals_.child_exited = 1;
    const std::vector<unsigned char> bytes = many_bytes();
    std::string received;
    std::thread reader = slow_reader(received, bytes.size());
    EXPECT_EQ(write_all(ends_[1], bytes.data(), bytes.size(), signals_, "pipe"), write_outcome::written);
    reader.join();
    EXPECT_EQ(received, std::string(bytes.begin(), bytes.end()));
}

// Also when the shell has exited first: the user asked to stop.
TEST_F(NonBlockingPipe, write_all_gives_up_a_full_pipe_at_a_fatal_signal) {
    for (int shell_ended : {0, 1}) {
        SCOPED_TRACE(shell_ended ? "after the shell's end" : "while the shell runs");
        signals_.stop_requested = 1;
        signals_.child_exited = shell_ended;
        signals_.fatal_signal = SIGTERM;
        const std::vector<unsigned char> bytes = many_bytes();
        EXPECT_EQ(write_all(ends_[1], bytes.data(), bytes.size(), signals_, "pipe"), write_outcome::dropped);
    }
}

}  // namespace
}  // namespace ttyxlat
