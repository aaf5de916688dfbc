// The one voice: every message "ttyxlat: " first, one line, ended by CR LF
// when it goes to the user's terminal while that is raw, and the handler's
// form alike.
#include "diagnostics/messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace ttyxlat {
namespace {

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Descriptors 0 and 2 replaced for the time of one case.
class replaced_descriptors {
public:
    replaced_descriptors(int input, int errors) : saved_input_(dup(0)), saved_errors_(dup(2)) {
        dup2(input, 0);
        dup2(errors, 2);
    }
    ~replaced_descriptors() {
        dup2(saved_input_, 0);
        dup2(saved_errors_, 2);
        close(saved_input_);
        close(saved_errors_);
    }
    replaced_descriptors(const replaced_descriptors&) = delete;
    replaced_descriptors& operator=(const replaced_descriptors&) = delete;

private:
    int saved_input_;
    int saved_errors_;
};

// What `say` writes with standard error on a pipe (standard input stays).
std::string said_to_a_pipe(bool raw, const std::function<void()>& say) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    {
        replaced_descriptors replaced(0, ends[1]);
        note_terminal_raw(raw);
        say();
        note_terminal_raw(false);
    }
    close(ends[1]);
    std::string text = read_all(ends[0]);
    close(ends[0]);
    return text;
}

// What `say` writes with standard input and error on one terminal whose
// output processing is off, as the relay sets the user's terminal.
std::string said_to_the_terminal(bool raw, const std::function<void()>& say) {
    int master = -1, slave = -1;
    termios modes{};
    cfmakeraw(&modes);
    EXPECT_EQ(openpty(&master, &slave, nullptr, &modes, nullptr), 0);
    {
        replaced_descriptors replaced(slave, slave);
        note_terminal_raw(raw);
        say();
        note_terminal_raw(false);
    }
    close(slave);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string text = read_all(master);
    close(master);
    return text;
}

struct message_case {
    const char* name;
    std::function<void()> say;
    std::string text;  // without its line end
};

TEST(Messages, speak_in_one_voice_and_end_their_line_as_the_terminal_needs) {
    const std::string no_such_file = std::strerror(ENOENT);
    const message_case cases[] = {
        {"warn", [] { warn("%s: %d", "map", 3); }, "ttyxlat: map: 3"},
        {"warn_error", [] { warn_error(ENOENT, "%s", "x.map"); }, "ttyxlat: x.map: " + no_such_file},
        {"warn_on standard error", [] { warn_on(stderr, "%s", "codeset"); }, "ttyxlat: codeset"},
        {"warn_error_on standard error", [] { warn_error_on(stderr, ENOENT, "x"); }, "ttyxlat: x: " + no_such_file},
        {"warn_safely", [] { warn_safely("Set window size"); }, "ttyxlat: Set window size"},
        {"warn_safely with an error", [] { warn_safely("Set window size", 25); },
         "ttyxlat: Set window size: error 25"},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(said_to_the_terminal(true, c.say), c.text + "\r\n");
        EXPECT_EQ(said_to_the_terminal(false, c.say), c.text + "\n");
        // A pipe is no terminal: its lines end as every file's do.
        EXPECT_EQ(said_to_a_pipe(true, c.say), c.text + "\n");
    }
}

TEST(Messages, leave_errno_as_they_found_it) {
    errno = EBADF;
    said_to_a_pipe(false, [] { warn_error(ENOENT, "x"); });
    EXPECT_EQ(errno, EBADF);
}

// Start-up code whose caller chose another stream (a buffer, in tests)
// speaks the same line there, with a plain line end.
TEST(Messages, go_to_the_stream_their_caller_chose) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    errno = EBADF;
    warn_on(stream, "%s:%d: %s", "x.map", 4, "Warning");
    warn_error_on(stream, ENOENT, "%s", "y.map");
    EXPECT_EQ(errno, EBADF);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size),
              "ttyxlat: x.map:4: Warning\nttyxlat: y.map: " + std::string(std::strerror(ENOENT)) + "\n");
    std::free(buffer);
}

TEST(Messages, a_write_at_the_end_that_fails_says_so) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(write_while_ending(full, "end\n", 4), ending_write::failed);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
    const int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(write_while_ending(null, "end\n", 4), ending_write::written);
    close(null);
}

}  // namespace
}  // namespace ttyxlat
