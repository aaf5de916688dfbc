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
// A sequence or character cut across reads is pending; what cannot be decoded
// shows as U+FFFD and decoding resumes. Called through the shell's codec
// (codeset/shell_codec.h) where the per-byte table would be used, with the
// sequence lexer's reading of
// the bytes: runs of text, whole ESC sequences, and single bytes with the
// lexer's event (a control byte inside a sequence acts at once, CSI and
// strings pass as they came, DECSTR and RIS reset).
// Under -u with -t it may write the terminal's bytes instead of UTF-8
// (codeset/iso2022_composition.h).
#pragma once

#include <cstdint>

#include "bytes/staging.h"
#include "bytes/utf8.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/iso2022_shift.h"
#include "sequence/sequence_lexer.h"

namespace ttyxlat {

class iso2022_composition;

// Where the decoder stands between two bytes. Where a sequence of the
// terminal's begins and ends is the sequence lexer's to say.
enum class scan_step : std::uint8_t {
    text,       // between characters and sequences, or inside a CSI or a string
    character,  // the first bytes of a character are pending
    escape,     // ESC and its intermediate bytes are pending, until the final byte
};

// Carried from one read to the next for the whole relay.
struct iso2022_output_state {
    static constexpr int pending_room = 8;  // the longest designation, or ESC N and a character
    ttyxlat::scan_step scan_step = ttyxlat::scan_step::text;
    ttyxlat::shift_state shift;  // what the codeset's sequences have set up
    unsigned char pending[pending_room] = {};
    int pending_count = 0;
    // SO reached the terminal for a set of its own in G1, and SI has not
    // since: the next SI must reach it too, whatever is invoked by then.
    bool terminal_shifted_out = false;
    // A live terminal, whose sets the stream may have changed unseen, gets
    // ESC ( B for each designation of ASCII; text for a file or pipe (-c)
    // gets it only where the shell's own line drawing held G0.
    bool live_terminal = true;
    // Composed with the terminal's codeset: the character the terminal's
    // encoder would still be gathering from what the decoder wrote.
    utf8_gathering terminal_gathering;
};

struct iso2022_output {
    iso2022_output_state& state;
    iso2022_codeset& codeset;
    staging_area& staging;
    output_sink& out;
    // Set: what is written is in the terminal's bytes, as the two stages
    // (UTF-8, then the terminal's encoder) would give it.
    const iso2022_composition* terminal = nullptr;
};

// The first bytes of a character are pending, waiting for the rest.
bool partial_character_held(const iso2022_output_state& state);

// Bytes from `i` on that the lexer (in ground) reads as text, and, when
// `lexer` is given, the plain ESC sequences it reads whole
// (lex_escape_sequence: never a CSI or a string), up to n or the first
// other ESC. Returns where it stopped, or -1 when a write failed.
int decode_output_text(iso2022_output& decoder, const unsigned char* bytes, int i, int n, sequence_lexer* lexer);

// One byte, with what the lexer made of it: the state it was in before the
// byte, the event the byte gave, and the lexer after it.
bool decode_output_byte(iso2022_output& decoder, unsigned char c, lexer_state before, lexer_event event,
                        const sequence_lexer& lexer);

// A character begun but never finished (translation switched off): U+FFFD
// for it. False when a write failed.
bool cut_partial_character(iso2022_output& decoder);

// The relay is ending: a pending character shows as U+FFFD, a pending ESC
// sequence passes as it came (and, composed, what the terminal's encoder
// gathers shows as U+FFFD).
bool finish_iso2022_output(iso2022_output& decoder);

// Composed with the terminal's codeset: translation went off, so what the
// terminal's encoder gathers shows as U+FFFD, as it would in the encoder.
bool end_terminal_character(iso2022_output& decoder);

}  // namespace ttyxlat
