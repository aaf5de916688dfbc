// Byte values and small byte tests that every stage of the relay shares.
#pragma once

namespace ttyxlat {

constexpr unsigned char escape_byte = 0x1B;
constexpr unsigned char bell_byte = 0x07;

// U+FFFD REPLACEMENT CHARACTER in UTF-8: what stands for bytes that are no
// character, so that nothing the shell printed disappears without a trace.
constexpr unsigned char replacement_character[3] = {0xEF, 0xBF, 0xBD};

// A C0 control byte or DEL.
constexpr bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace ttyxlat
