// Messages on standard error written with write(2) alone: no stdio buffer,
// no allocation, no locale, so they may be written from a signal handler or
// while the user's terminal is in the relay's modes.
#pragma once

#include <cstddef>

namespace ttyxlat {

// Writes `text` to standard error; a failure is ignored.
void write_text(const char* text);

// Writes "<prefix>: <error text>\n" to standard error.
void report_error_safely(const char* prefix, int error);

// A write made while the session ends: it never waits on a reader that
// takes nothing for longer than a fifth of a second (what is left then is
// dropped), and is skipped where it would stop ttyxlat (a terminal whose
// foreground is someone else's, with TOSTOP set). The descriptor's file
// status flags are never changed: other processes share it.
void write_while_ending(int fd, const char* bytes, std::size_t count);

}  // namespace ttyxlat
