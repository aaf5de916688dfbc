// The text of the debug log: a heading per block, then the block's bytes in
// hex with their printable ASCII beside, sixteen to a line:
//
//   from shell: 5 bytes
//     63 61 66 e9 0a                                   caf..
#pragma once

#include <cstddef>

namespace ttyxlat {

constexpr std::size_t log_bytes_per_line = 16;
// Two blanks, the hex column, two blanks, the ASCII column, a newline.
constexpr std::size_t log_hex_width = log_bytes_per_line * 3 - 1;
constexpr std::size_t log_line_max = 2 + log_hex_width + 2 + log_bytes_per_line + 1;
// Room for any heading: the longest label and note, and a 20-digit count.
constexpr std::size_t log_heading_max = 128;

// One line for up to log_bytes_per_line bytes: each as two lowercase hex
// digits, single blanks between, the column padded so the ASCII column lines
// up; bytes 0x20..0x7e appear there as themselves, all others as '.'.
// Returns the length written to `out` (at most log_line_max, no NUL).
std::size_t format_log_line(const unsigned char* bytes, std::size_t count, char* out);

// "<label>: <count> byte(s)\n", or with `hidden_because` (not null) the
// count alone followed by " (not shown: <reason>)". `label` and the reason
// are short fixed texts. Returns the length written (at most
// log_heading_max, no NUL).
std::size_t format_log_heading(const char* label, std::size_t count, const char* hidden_because, char* out);

}  // namespace ttyxlat
