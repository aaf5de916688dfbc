/*
 * Turns each block passing through the relay into a heading and hex lines, gathered in buffer_ and
 * handed to file_ before the call returns. For a typed block, typed must run before to_shell,
 * since it stores the reason that hides the bytes in both. The first failed write sets failed_,
 * which nothing here clears, so later calls write nothing.
 */
#include "relay/debug_log.h"

#include <cstring>

#include "relay/log_format.h"

namespace ttyxlat {

namespace {

constexpr char echo_off[] = "the shell's terminal does not echo";

}  // namespace

void debug_log::from_shell(const unsigned char* bytes, std::size_t count) {
    block("from shell", bytes, count, nullptr);
}

void debug_log::to_terminal(const unsigned char* bytes, std::size_t count) {
    block("to terminal", bytes, count, nullptr);
}

void debug_log::typed(const unsigned char* bytes, std::size_t count, bool shell_echoes) {
    typed_hidden_because_ = shell_echoes ? nullptr : echo_off;
    block("typed", bytes, count, typed_hidden_because_);
}

void debug_log::to_shell(const unsigned char* bytes, std::size_t count) {
    block("to shell", bytes, count, typed_hidden_because_);
}

void debug_log::note(const char* text) {
    if (failed_) return;
    append(text, std::strlen(text));
    append("\n", 1);
    flush();
}

void debug_log::block(const char* label, const unsigned char* bytes, std::size_t count, const char* hidden_because) {
    if (failed_) return;
    char heading[log_heading_max];
    append(heading, format_log_heading(label, count, hidden_because, heading));
    // A hidden block ends with its heading, so none of its bytes enter buffer_.
    if (!hidden_because) {
        for (std::size_t done = 0; done < count && !failed_; done += log_bytes_per_line) {
            // format_log_line checks no bounds, so room for a full line (2 + 47 + 2 + 16 + 1 = 68
            // bytes) is made first.
            if (sizeof buffer_ - used_ < log_line_max) flush();
            std::size_t length = count - done < log_bytes_per_line ? count - done : log_bytes_per_line;
            used_ += format_log_line(bytes + done, length, buffer_ + used_);
        }
    }
    flush();
}

void debug_log::append(const char* text, std::size_t length) {
    while (length > 0 && !failed_) {
        if (used_ == sizeof buffer_) flush();
        std::size_t room = sizeof buffer_ - used_;
        std::size_t part = length < room ? length : room;
        std::memcpy(buffer_ + used_, text, part);
        used_ += part;
        text += part;
        length -= part;
    }
}

void debug_log::flush() {
    if (used_ > 0 && !failed_ && !file_.write_bytes(reinterpret_cast<const unsigned char*>(buffer_), used_))
        failed_ = true;
    // Reset after a failure too: block still formats one line into buffer_ before its loop sees
    // failed_.
    used_ = 0;
}

}  // namespace ttyxlat
