// Bytes of a multi-byte codeset converted to UTF-8 as a stream: the shell's
// output under -u, and what a terminal in that codeset types under -t.
// A byte below 0x80 outside a character passes unchanged (so control
// sequences reach the terminal as sent); a byte from 0x80 up begins a
// character, converted with the bytes that complete it, which may arrive in
// later reads. What cannot be converted shows as U+FFFD and conversion
// resumes at the next byte; a control byte inside a character cuts it.
// Called through the shell's codec (codeset/shell_codec.h) where the
// per-byte table would be used, and by the typed side's first stage under -t.
// Under -u with -t the shell's side may write the terminal's bytes instead
// of UTF-8, from cells composed at start-up (codeset/multibyte_composition.h).
#pragma once

#include "bytes/bytes.h"
#include "bytes/staging.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

class multibyte_composition;

enum class decode_state {
    outside,    // no character begun
    lead_held,  // a lead byte waits for its trail
    long_held,  // two or more bytes wait; iconv decides when they are whole
};

// Carried from one read to the next for the whole relay.
struct stream_decoder_state {
    static constexpr int unfinished_room = 8;  // longer than any character of a codeset
    ttyxlat::decode_state decode_state = ttyxlat::decode_state::outside;
    unsigned char unfinished[unfinished_room] = {};
    int unfinished_count = 0;
};

struct stream_decoder {
    stream_decoder_state& state;
    const multibyte_codeset& codeset;
    staging_area& staging;
    output_sink& out;
    // False for what a terminal in the codeset types: a byte that is no
    // character is dropped instead of shown.
    bool show_invalid = true;
    // Set: what is written is in the terminal's bytes, as the two stages
    // (UTF-8, then the terminal's encoder) would give it.
    const multibyte_composition* terminal = nullptr;
};

bool holding_character(const stream_decoder_state& state);

// One byte. False when a write failed.
bool decode_stream_byte(stream_decoder& converter, unsigned char c);

// Bytes from `i` on up to n or the first ESC, which begins a sequence, the
// common cases inline; returns where it stopped, or -1 when a write failed.
int decode_stream_run(stream_decoder& converter, const unsigned char* bytes, int i, int n);

// A character begun but never finished (translation switched off, the
// relay ending): U+FFFD for it. False when a write failed.
bool cut_character(stream_decoder& converter);

}  // namespace ttyxlat
