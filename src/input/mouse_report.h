// Mouse reports typed by the terminal in the X10 encoding, ESC [ M followed
// by three bytes (button, column + 32, row + 32). Those three bytes are
// numbers, not characters: from column 96 on they are 0x80 and above, and
// the tables must not take them for the start of a character.
#pragma once

#include "bytes/bytes.h"

namespace ttyxlat {

enum class mouse_report_step {
    idle,           // no report under way
    after_escape,   // ESC typed
    after_bracket,  // ESC [ typed
    in_report,      // ESC [ M typed: report_bytes_left bytes still to pass
};

struct mouse_report_state {
    mouse_report_step step = mouse_report_step::idle;
    int report_bytes_left = 0;
};

constexpr int mouse_report_bytes = 3;

// Looks at one typed byte. True when it is one of the three bytes after
// ESC [ M, which go to the shell unchanged; false for every other byte,
// ESC [ M included, which is translated as usual.
bool step_mouse_report(mouse_report_state& state, unsigned char b);

// The same, with the common case (no report under way, no ESC) decided
// without a call.
inline bool pass_mouse_report_byte(mouse_report_state& state, unsigned char b) {
    if (state.step == mouse_report_step::idle && b != escape_byte) return false;
    return step_mouse_report(state, b);
}

}  // namespace ttyxlat
