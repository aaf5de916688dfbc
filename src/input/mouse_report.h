// Mouse reports typed by the terminal in the X10 encoding, ESC [ M followed
// by three bytes (button, column + 32, row + 32). Those three bytes are
// numbers, not characters: from column 96 on they are 0x80 and above, and
// the tables must not take them for the start of a character. ESC [ M is
// found by the sequence lexer, as a terminal would read it.
#pragma once

#include "bytes/bytes.h"
#include "sequence/sequence_lexer.h"

namespace ttyxlat {

struct mouse_report_state {
    sequence_lexer sequences;
    int report_bytes_left = 0;  // of the three after ESC [ M
};

constexpr int mouse_report_bytes = 3;

// No report under way and no sequence begun: a byte other than ESC is
// surely no part of one.
inline bool mouse_report_idle(const mouse_report_state& state) {
    return state.report_bytes_left == 0 && in_ground(state.sequences);
}

// Looks at one typed byte. True when it is one of the three bytes after
// ESC [ M, which go to the shell unchanged; false for every other byte,
// ESC [ M included, which is translated as usual.
bool step_mouse_report(mouse_report_state& state, unsigned char b);

// The same, with the common case (no report under way, no ESC) decided
// without a call.
inline bool pass_mouse_report_byte(mouse_report_state& state, unsigned char b) {
    if (mouse_report_idle(state) && b != escape_byte) return false;
    return step_mouse_report(state, b);
}

}  // namespace ttyxlat
