// The shell's output in a 7-bit ISO 2022 codeset, decoded to UTF-8 as a
// stream. The decoder tells three kinds of bytes apart: the codeset's own
// designations and shifts, which change its state and show nothing; text,
// decoded from that state through the tables iconv filled at start-up (or
// by iconv itself, for a character no cell holds); and everything else,
// which reaches
// the terminal as it came: control bytes, and every ESC sequence the codeset
// does not define (CSI, OSC, keypad modes, ESC ( 0 for line drawing). A
// sequence or character cut across reads is held; what cannot be decoded
// shows as U+FFFD and decoding resumes.
// Called by the output filter where the per-byte table would be used.
#pragma once

#include <cstdint>

#include "bytes/staging.h"
#include "codeset/iso2022_codeset.h"

namespace ttyxlat {

// Where the decoder stands between two bytes.
enum class scan_step : std::uint8_t {
    text,                   // between characters and sequences
    character,              // the first bytes of a character are held
    escape,                 // ESC and what followed are held: may be the codeset's
    terminal_escape,        // an ESC sequence of the terminal's: passes to its final byte
    control_sequence,       // CSI: passes to its final byte
    control_string,         // OSC, DCS, APC, PM, SOS: passes to BEL or ST
    control_string_escape,  // an ESC inside a control string: ST, or a new sequence
};

enum class single_shift : std::uint8_t { none, g2, g3 };

// What the codeset's sequences have set up.
struct shift_state {
    charset g[g_slot_count] = {charset::ascii, charset::none, charset::none, charset::none};
    g_slot invoked = g_slot::g0;            // SO: G1, SI: G0
    ttyxlat::single_shift single_shift = ttyxlat::single_shift::none;  // for the held character only
};

// Carried from one read to the next for the whole relay.
struct iso2022_output_state {
    static constexpr int held_room = 8;  // the longest designation, or ESC N and a character
    ttyxlat::scan_step scan_step = ttyxlat::scan_step::text;
    ttyxlat::shift_state shift;
    unsigned char held[held_room] = {};
    int held_count = 0;
    // An ESC ( F the codeset does not define (line drawing) reached the
    // terminal: its G0 may not be ASCII until an ESC ( B reaches it too.
    bool terminal_g0_switched = false;
};

struct iso2022_output {
    iso2022_output_state& state;
    iso2022_codeset& codeset;
    staging_area& staging;
    output_sink& out;
};

bool holding_character(const iso2022_output_state& state);

// One byte, in any step. False when a write failed.
bool decode_output_byte(iso2022_output& decoder, unsigned char c);

// Bytes from `i` on, until the end, a byte equal to `stop`, or an ESC that
// does not begin one of the codeset's sequences (the output filter must
// see both); returns where it stopped, n, or -1 when a write failed.
int decode_output_run(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop);

// A character begun but never finished (translation switched off): U+FFFD
// for it. False when a write failed.
bool cut_held_character(iso2022_output& decoder);

// The relay is ending: a held character shows as U+FFFD, a held ESC
// sequence passes as it came.
bool finish_iso2022_output(iso2022_output& decoder);

}  // namespace ttyxlat
