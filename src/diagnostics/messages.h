// The one voice of ttyxlat: every message on standard error goes through
// here, as one line under "ttyxlat: ", in the spirit of warn(3). Nothing
// here ends the process: whoever reports a failure returns it, and only the
// start-up code chooses the exit status.
//
// While the user's terminal is in the relay's modes its output processing
// is off, so a bare line feed would not return the carriage: lines written
// to it then end in CR LF, all others in LF.
#pragma once

#include <cstddef>
#include <cstdio>

namespace ttyxlat {

// Told by whoever puts the user's terminal into the relay's modes (true) or
// gives it its own back (false; safe in a signal handler). Raw counts only
// while standard error is that terminal.
void note_terminal_raw(bool raw);

// "\r\n" while standard error is the raw terminal, else "\n".
const char* line_end();

// "ttyxlat: <text>" and the line end (warnx).
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "ttyxlat: <text>: <the error's description>" and the line end (warn).
void warn_error(int error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same lines on `stream`, for start-up code whose caller chooses where
// its messages go (standard error in the program, a buffer in tests). On
// standard error they are exactly warn's and warn_error's.
void warn_on(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void warn_error_on(std::FILE* stream, int error, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The form for signal handlers: write(2) alone, no formatting library, no
// allocation, no locale. "ttyxlat: <text>", then ": error <number>" when
// `error` is not 0 (the C library's descriptions are not safe to look up
// there), and the line end.
void warn_safely(const char* text, int error = 0);

// What came of write_while_ending.
enum class ending_write { written, given_up, failed };

// A write made while the session ends: it never waits on a reader that
// takes nothing for longer than a fifth of a second (what is left then is
// dropped: given_up), and is skipped where it would stop ttyxlat (a terminal
// whose foreground is someone else's, with TOSTOP set: given_up too). The
// descriptor's file status flags are never changed: other processes share
// it. `failed` when a write failed (errno tells why).
ending_write write_while_ending(int fd, const char* bytes, std::size_t count);

// True when standard error and standard output are one file or device, so
// that a message lands among the shell's output.
bool messages_share_output();

}  // namespace ttyxlat
