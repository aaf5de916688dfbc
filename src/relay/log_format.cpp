/*
 * Formats the debug log's headings and hex lines into the caller's buffers, keeping no state
 * between calls; callers go by the returned length, not by a NUL.
 */
#include "relay/log_format.h"

#include <cstdio>

namespace ttyxlat {

std::size_t format_log_line(const unsigned char* bytes, std::size_t count, char* out) {
    static const char hex_digits[] = "0123456789abcdef";
    if (count > log_bytes_per_line) count = log_bytes_per_line;
    char* at = out;
    *at++ = ' ';
    *at++ = ' ';
    char* hex_start = at;
    // Five bytes take 14 characters here (10 digits, 4 blanks); the padding after the loop brings
    // that to 47, so the ASCII column starts at offset 51 on every line.
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *at++ = ' ';
        *at++ = hex_digits[bytes[i] >> 4];
        *at++ = hex_digits[bytes[i] & 0x0f];
    }
    while (static_cast<std::size_t>(at - hex_start) < log_hex_width) *at++ = ' ';
    *at++ = ' ';
    *at++ = ' ';
    for (std::size_t i = 0; i < count; ++i)
        *at++ = bytes[i] >= 0x20 && bytes[i] <= 0x7e ? static_cast<char>(bytes[i]) : '.';
    *at++ = '\n';
    return static_cast<std::size_t>(at - out);
}

std::size_t format_log_heading(const char* label, std::size_t count, const char* hidden_because, char* out) {
    const char* unit = count == 1 ? "byte" : "bytes";
    int length = hidden_because
                     ? std::snprintf(out, log_heading_max, "%s: %zu %s (not shown: %s)\n", label, count, unit,
                                     hidden_because)
                     : std::snprintf(out, log_heading_max, "%s: %zu %s\n", label, count, unit);
    if (length < 0) return 0;
    // snprintf returns the length it wanted, NUL not counted: from 128 up it kept 127 characters
    // and put a NUL in the last place, which the newline takes over.
    if (static_cast<std::size_t>(length) >= log_heading_max) {
        // Cut short: still one whole line.
        out[log_heading_max - 1] = '\n';
        return log_heading_max;
    }
    return static_cast<std::size_t>(length);
}

}  // namespace ttyxlat
