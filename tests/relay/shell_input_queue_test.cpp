// shell_input_queue on a non-blocking pipe standing in for the master side:
// what the pipe does not take waits, in order, and goes when there is room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "relay/shell_input_queue.h"

namespace ttyxlat {
namespace {

class QueueOnAPipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(ends_, O_CLOEXEC | O_NONBLOCK), 0);
        queue_ = std::make_unique<shell_input_queue>(ends_[1]);
    }
    void TearDown() override {
        close(ends_[0]);
        close(ends_[1]);
    }

    std::string read_available() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

    static std::vector<unsigned char> block(std::size_t size, unsigned char first) {
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(first + i * 13 + i / 97);
        return bytes;
    }

    int ends_[2] = {-1, -1};
    std::unique_ptr<shell_input_queue> queue_;
};

TEST_F(QueueOnAPipe, bytes_the_pipe_takes_leave_nothing_pending) {
    const auto bytes = block(1000, 1);
    EXPECT_TRUE(queue_->write_bytes(bytes.data(), bytes.size()));
    EXPECT_FALSE(queue_->pending());
    EXPECT_EQ(read_available(), std::string(bytes.begin(), bytes.end()));
}

TEST_F(QueueOnAPipe, the_rest_waits_and_goes_in_order_when_there_is_room) {
    // More than a pipe holds, in two writes: the second one queues behind the first.
    const auto first = block(3 * 32768, 1);
    const auto second = block(20000, 7);
    EXPECT_TRUE(queue_->write_bytes(first.data(), first.size()));
    EXPECT_TRUE(queue_->pending());
    EXPECT_TRUE(queue_->write_bytes(second.data(), second.size()));

    std::string received;
    for (int round = 0; round < 100 && (queue_->pending() || received.empty()); ++round) {
        received += read_available();
        EXPECT_TRUE(queue_->write_pending());
    }
    received += read_available();
    EXPECT_FALSE(queue_->pending());
    std::string expected(first.begin(), first.end());
    expected.append(second.begin(), second.end());
    EXPECT_EQ(received, expected);
}

// Never a wait on the shell: bytes beyond the queue's room are refused at
// once (the relay's reads are sized so that this does not happen).
TEST_F(QueueOnAPipe, bytes_beyond_its_room_are_refused_without_waiting) {
    const auto filling = block(65536 + shell_input_queue::capacity, 1);  // the pipe's and the queue's
    EXPECT_TRUE(queue_->write_bytes(filling.data(), filling.size()));
    const int saved_error = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, 2);  // the message
    const auto more = block(1, 9);
    EXPECT_FALSE(queue_->write_bytes(more.data(), more.size()));
    dup2(saved_error, 2);
    close(saved_error);
    close(null_fd);
    EXPECT_TRUE(queue_->pending());
}

TEST_F(QueueOnAPipe, a_closed_reader_is_a_failure) {
    close(ends_[0]);
    ends_[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);  // for TearDown
    signal(SIGPIPE, SIG_IGN);
    const auto bytes = block(10, 1);
    EXPECT_FALSE(queue_->write_bytes(bytes.data(), bytes.size()));
    signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace ttyxlat
