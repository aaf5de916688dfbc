// The one voice: every message "ttyxlat: " first, one line, ended by CR LF
// while the user's terminal is raw, and the handler's form alike.
#include "diagnostics/messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace ttyxlat {
namespace {

// What `say` writes on standard error, with the terminal raw or not.
std::string error_output_of(bool raw, const std::function<void()>& say) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const int saved = dup(2);
    dup2(ends[1], 2);
    note_terminal_raw(raw);
    say();
    note_terminal_raw(false);
    dup2(saved, 2);
    close(saved);
    close(ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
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
        {"warn_safely", [] { warn_safely("Set window size"); }, "ttyxlat: Set window size"},
        {"warn_safely with an error", [] { warn_safely("Set window size", 25); },
         "ttyxlat: Set window size: error 25"},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_output_of(false, c.say), c.text + "\n");
        EXPECT_EQ(error_output_of(true, c.say), c.text + "\r\n");
    }
}

TEST(Messages, leave_errno_as_they_found_it) {
    errno = EBADF;
    error_output_of(false, [] { warn_error(ENOENT, "x"); });
    EXPECT_EQ(errno, EBADF);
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
