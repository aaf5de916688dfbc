// Runs the built program on a pseudo-terminal the test owns, for tests that
// move far more output than they could keep: every byte of standard output
// is handed to a consumer as it is read and then forgotten. Standard output
// can also be a pipe, or non-blocking from the start. Every wait is bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"

namespace ttyxlat::testing {

struct stream_options {
    std::vector<std::string> arguments;  // after the program name
    std::optional<termios> attributes;   // the terminal's starting attributes
    // Standard output a pipe the test reads instead of the terminal
    // (standard input stays the terminal).
    bool output_to_pipe = false;
    // O_NONBLOCK set on standard output's open file before the program
    // starts, as a careless parent might leave it. On the terminal, standard
    // input shares that open file and so is non-blocking too.
    bool output_non_blocking = false;
};

// How the test reads standard output: at most `read_size` bytes per read,
// and after every `reads_per_pause` reads (0: never) a pause.
struct reader_pace {
    std::size_t read_size = 65536;
    int reads_per_pause = 0;
    std::chrono::microseconds pause{0};
};

// Called with each piece of standard output as it arrives; false stops the
// reading early (the program keeps running).
using output_consumer = std::function<bool(std::string_view bytes)>;

struct stream_exit {
    exit_result exit;
    double cpu_seconds = 0;  // user and system time of the program itself, not its children
};

class stream_session {
public:
    explicit stream_session(const stream_options& options);
    ~stream_session();
    stream_session(const stream_session&) = delete;
    stream_session& operator=(const stream_session&) = delete;

    // Types bytes on the terminal.
    void send(std::string_view bytes);
    // Types as many of the bytes as the terminal takes now; how many.
    std::size_t offer(std::string_view bytes);
    // Reads standard output into `consume` until it returns false (true
    // then) or the timeout passes (false).
    bool read_while(const output_consumer& consume, const reader_pace& pace,
                    std::chrono::milliseconds timeout);
    // Reads standard output into `consume` until the program has ended and
    // everything it wrote is read; kills it at the deadline.
    stream_exit read_to_end(const output_consumer& consume, const reader_pace& pace,
                            std::chrono::milliseconds timeout);
    // Waits for the program to end without reading standard output, as a
    // reader that takes nothing; kills it at the deadline.
    stream_exit wait_exit_unread(std::chrono::milliseconds timeout);
    // Closes the test's end of the standard output pipe: its reader is gone.
    void close_output_reader();
    // The program's own CPU time so far (it must not have been reaped).
    double cpu_seconds() const;

    std::string error_output();  // all of standard error read so far, but for the locale notice
    termios attributes() const;  // the user's terminal as the program left it
    // The terminal's attributes before the program started, as the kernel
    // keeps them (it forces some flags on every pseudo-terminal).
    const termios& initial_attributes() const { return initial_attributes_; }
    pid_t pid() const { return pid_; }

private:
    bool read_once(const output_consumer& consume, std::size_t read_size, int wait_ms, bool& ended);
    void read_errors();

    pid_t pid_ = -1;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    int output_fd_ = -1;  // the master, or the read end of the output pipe
    int error_fd_ = -1;
    bool exited_ = false;
    termios initial_attributes_{};
    std::string error_;
    std::vector<char> buffer_;
};

// The terminal's attributes as the kernel gives a new pseudo-terminal.
termios default_terminal_attributes();

}  // namespace ttyxlat::testing
