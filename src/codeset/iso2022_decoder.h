// The shell's output in a 7-bit ISO 2022 codeset, decoded to UTF-8 as a
// stream. The decoder tells three kinds of bytes apart: the codeset's own
// designations and shifts, which change its state and show nothing; text,
// decoded from that state through the tables iconv filled at start-up (or
// by iconv itself, for a character no cell holds); and everything else,
// which reaches the terminal as it came: control bytes, and every ESC
// sequence the codeset does not define (CSI, OSC, keypad modes, ESC ( 0 for
// line drawing).
//
// The terminal has character sets of its own, and the stream can change
// them where the decoder cannot see (ESC 7 and ESC 8 save and restore
// them). So the decoder sends what makes the terminal right whatever its
// state: every designation of ASCII reaches it as ESC ( B, and a slot the
// shell filled with a set of the terminal's (ESC ) 0 ...) is left to the
// terminal, its SO, SI and text passing unchanged. Each line begins in
// ASCII, as the mail and news forms of these codesets require, so a stream
// cut inside a two-byte run is readable again from the next line feed; RIS
// and DECSTR put the decoder back in its initial state with the terminal.
//
// A sequence or character cut across reads is held; what cannot be decoded
// shows as U+FFFD and decoding resumes. Called by the output filter where
// the per-byte table would be used.
#pragma once

#include <cstdint>

#include "bytes/staging.h"
#include "codeset/iso2022_codeset.h"

namespace ttyxlat {

// Where the decoder stands between two bytes.
enum class scan_step : std::uint8_t {
    text,                     // between characters and sequences
    character,                // the first bytes of a character are held
    escape,                   // ESC and its intermediate bytes are held, until the final byte
    terminal_escape,          // a terminal's ESC sequence too long to hold: passes to its final byte
    control_sequence_start,   // CSI has passed, nothing after it yet
    control_sequence_bang,    // CSI ! has passed: p makes it DECSTR
    control_sequence,         // the rest of a CSI: passes to its final byte
    control_string,           // OSC, DCS, APC, PM, SOS: passes to BEL or ST
    control_string_escape,    // an ESC inside a control string: ST, or a new sequence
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
    // SO reached the terminal for a set of its own in G1, and SI has not
    // since: the next SI must reach it too, whatever is invoked by then.
    bool terminal_shifted_out = false;
    // A live terminal, whose sets the stream may have changed unseen, gets
    // ESC ( B for each designation of ASCII; text for a file or pipe (-c)
    // gets it only where the shell's own line drawing held G0.
    bool live_terminal = true;
};

struct iso2022_output {
    iso2022_output_state& state;
    iso2022_codeset& codeset;
    staging_area& staging;
    output_sink& out;
};

// The first bytes of a character are held, waiting for the rest.
bool partial_character_held(const iso2022_output_state& state);

// One byte, whatever the decoder holds. False when a write failed.
bool decode_one_byte(iso2022_output& decoder, unsigned char c);

// Bytes from `i` on, until the end, a byte equal to `stop`, or an ESC the
// output filter's font selection must see (one before '[' or ESC, or the
// last byte); returns where it stopped, n, or -1 when a write failed.
int decode_output_run(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop);

// A character begun but never finished (translation switched off): U+FFFD
// for it. False when a write failed.
bool cut_partial_character(iso2022_output& decoder);

// The relay is ending: a held character shows as U+FFFD, a held ESC
// sequence passes as it came.
bool finish_iso2022_output(iso2022_output& decoder);

}  // namespace ttyxlat
