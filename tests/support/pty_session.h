// Runs the built program the way a user would: on a pseudo-terminal that the
// test owns, with standard error on a separate pipe. Every wait is bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ttyxlat::testing {

using namespace std::chrono_literals;

struct run_options {
    std::vector<std::string> arguments;  // after the program name
    std::string program = TTYXLAT_PROGRAM;
    std::string argument0;               // empty: the program path
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child
    std::vector<std::string> unset_environment;
    std::string working_directory;       // empty: unchanged
    std::string stdin_file;              // non-empty: standard input from this file, no terminal
    std::optional<termios> attributes;   // the terminal's starting attributes
    unsigned short rows = 24;
    unsigned short columns = 80;
    // Called once the test's terminal exists and before the program starts,
    // with the terminal's device name (what the program's ttyname(0) gives).
    // Files keyed by that name can be written here. Ignored by run_plain.
    std::function<void(const std::string& terminal_name)> before_start;
    // Above 3: descriptors 3 up to this one (excluded) are open on /dev/null
    // when the program starts, so the descriptors it opens come after them.
    int descriptors_open_below = 0;
};

struct exit_result {
    bool exited = false;     // false: still running at the deadline (it was killed)
    int status = -1;         // exit status when it exited normally
    int signal = 0;          // the signal that ended it, if any
    long max_rss_kib = 0;    // peak resident memory (run_plain only)
};

class pty_session {
public:
    explicit pty_session(const run_options& options);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    // Types bytes on the terminal.
    void send(std::string_view bytes);
    // Types bytes in two reads, cut just past the middle (inside a character
    // of multi-byte text); the second goes once the first has been taken.
    void send_in_two_pieces(std::string_view bytes);
    // Reads until `needle` has appeared in the output after `from`
    // (a position in output()), or the timeout passes.
    bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 10s,
                  std::size_t from = 0);
    // Reads whatever arrives during `duration`.
    void drain_for(std::chrono::milliseconds duration);
    // Waits for the program to end, reading its output meanwhile; kills it at
    // the deadline.
    exit_result wait_exit(std::chrono::milliseconds timeout = 10s);

    const std::string& output() const { return output_; }
    // All of standard error read so far, but for the locale notice (see
    // without_locale_notice).
    std::string error_output();
    std::string error_output_whole();  // the locale notice included
    termios attributes() const;  // the user's terminal as the program left it
    void set_window_size(unsigned short rows, unsigned short columns);
    pid_t pid() const { return pid_; }
    int slave_fd() const { return slave_fd_; }
    // The terminal's foreground process group, -1 when it cannot be read.
    pid_t foreground_group() const;

private:
    bool pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    int error_fd_ = -1;
    bool exited_ = false;
    exit_result result_{};
    std::string output_;
    std::string error_;
};

// `errors` without the one line a session under -u or -t writes when no
// locale of the codeset is installed: whether it comes depends on the
// machine's locales, not on what a test checks (the locale tests check it).
std::string without_locale_notice(const std::string& errors);

// Runs the program without a terminal: standard input from `input_file`
// (or /dev/null), standard output and error captured.
struct plain_result {
    exit_result exit;
    std::string output;
    std::string error;
};
plain_result run_plain(const run_options& options, std::chrono::milliseconds timeout = 10s);

// Appends to `into` all that the non-blocking descriptor `fd` holds now.
void read_available(int fd, std::string& into);

// The usage text as the program prints it for --help (run once). The text
// itself is checked against a fixture in one test, CommandLine.UsageText.
const std::string& usage_text();

// A directory under the system temporary directory, removed with its files.
class temporary_directory {
public:
    temporary_directory();
    ~temporary_directory();
    const std::string& path() const { return path_; }
    std::string write_file(const std::string& name, std::string_view contents) const;

private:
    std::string path_;
};

}  // namespace ttyxlat::testing
