// Messages on standard error written with write(2) alone: no stdio buffer,
// no allocation, no locale, so they may be written from a signal handler or
// while the user's terminal is in the relay's modes.
#pragma once

namespace ttyxlat {

// Writes `text` to standard error; a failure is ignored.
void write_text(const char* text);

// Writes "<prefix>: <error text>\n" to standard error.
void report_error_safely(const char* prefix, int error);

}  // namespace ttyxlat
