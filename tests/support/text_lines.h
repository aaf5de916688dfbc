// Text for standard input that a shell's terminal in canonical mode passes on
// unchanged: lines of printable ASCII, none near the line length limit, no
// control character among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ttyxlat::testing {

// Exactly `size` bytes of lines of 1 to 200 characters, the same for the same
// `variant`; the last line ends with a newline too.
inline std::string printable_lines(std::size_t size, std::uint32_t variant = 1) {
    std::string text;
    text.reserve(size);
    std::uint32_t state = variant;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    while (text.size() < size) {
        std::size_t length = 1 + next() % 200;
        if (text.size() + length + 1 > size) length = size - text.size() - 1;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(' ' + next() % 95));
        text.push_back('\n');
    }
    return text;
}

// `text` as a terminal with output processing shows it: each newline as CR LF.
inline std::string with_crlf(const std::string& text) {
    std::string shown;
    shown.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') shown.push_back('\r');
        shown.push_back(c);
    }
    return shown;
}

}  // namespace ttyxlat::testing
