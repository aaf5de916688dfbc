// Which way a -u codeset is handled, decided from iconv itself: each byte
// 0x00..0xFF converted alone to UTF-8 shows whether the codeset is
// single-byte (the per-byte tables), an ASCII-compatible multi-byte codeset
// (the streaming converters), a 7-bit one that keeps a shift state in ESC
// sequences (the stateful decoder) or one whose bytes cannot share a stream
// with terminal control sequences at all.
#pragma once

#include <cstdint>

#include "bytes/utf8.h"
#include "codeset/iconv_converter.h"

namespace ttyxlat {

// What one byte gives when converted alone, from a reset state.
enum class lone_byte {
    character,   // one whole character (its UTF-8 is kept with the probe)
    lead,        // the start of a longer character (iconv: EINVAL)
    invalid,     // not a character of the codeset (EILSEQ, or other errors)
    nothing,     // converted, but produced no character
    several,     // more than one character, or more UTF-8 than fits
};

enum class codeset_path {
    single_byte,  // no byte begins a longer character
    multi_byte,   // ASCII-compatible with lead bytes from 0x80 up
    stateful,     // ASCII from the initial state; ESC begins its shift sequences
    refused,      // see codeset_refusal
};

// Why a codeset cannot share a stream with the terminal's own sequences.
enum class codeset_refusal {
    none,
    low_byte_waits,      // a byte below 0x80 alone is incomplete (UTF-16, UTF-7)
    shifts_with_so_si,   // SO and SI change how the bytes between them are read
    control_bytes,       // ESC or a control a terminal acts on is not itself (EBCDIC)
    printable_bytes,     // a byte 0x20..0x7E is not itself (the ISO 646 national sets)
    low_byte_not_ascii,  // multi-byte, and some other byte below 0x80 is not itself
};

struct codeset_probe {
    lone_byte kinds[256];
    // UTF-8 of each byte that is a whole character alone, NUL-padded.
    unsigned char utf8[256][4];
    codeset_path path = codeset_path::refused;
    codeset_refusal refusal = codeset_refusal::none;
    int culprit = -1;  // refused: the first byte that showed why, if one did
};

// The controls a terminal acts on, besides ESC: a codeset whose bytes for
// them are not ASCII's cannot drive a terminal through ttyxlat.
constexpr bool is_terminal_control(unsigned char b) {
    return (b >= 0x07 && b <= 0x0F) || b == 0x18 || b == 0x1A || b == 0x1B || b == 0x7F;
}

// The byte stands for itself when converted alone.
bool stands_for_itself(const codeset_probe& probe, unsigned char b);

// Converts every byte alone on `codeset_to_utf8`, resetting its state
// before each, and decides the path. Leaves the conversion reset.
codeset_probe probe_codeset(const iconv_converter& codeset_to_utf8);

// The UTF-8 of `length` bytes converted as one text from the initial state,
// flushed, into `out` (room for `room` bytes): how many bytes it wrote, or -1
// when iconv refused the text or its UTF-8 did not fit. Leaves the
// conversion reset.
int convert_from_initial_state(const iconv_converter& codeset_to_utf8, const unsigned char* bytes, int length,
                               unsigned char* out, int room);

// Why a refused codeset cannot be used, as --list-codesets says it after
// "refused: ", without a newline.
void refusal_reason(const codeset_probe& probe, char* text, int room);

// The line (without its end) that says why a refused codeset cannot be used.
void describe_refusal(const codeset_probe& probe, const char* codeset, char* line, int room);

}  // namespace ttyxlat
