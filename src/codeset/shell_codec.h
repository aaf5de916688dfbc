// The codeset the shell speaks, behind one interface for both directions:
// the output filter decodes what the shell writes through it (a run of
// text, one byte with the sequence lexer's reading, the cut of a character,
// the end), and the typed side encodes for it (input/shell_encoder.h makes
// that encoder from the codec). Three kinds, chosen once at start-up for the
// relay and -c alike:
//   byte_table  each byte through the output table: UTF-8 without -u, or a
//               single-byte codeset (codeset/single_byte_codeset.h), whose
//               strings and trie codeset/codeset_overlay.h puts under the
//               map's at start-up;
//   multi_byte  converted as a stream (codeset/stream_decoder.h);
//   iso2022     decoded with its shift state (codeset/iso2022_decoder.h).
// A switch on the kind, not a virtual call: the runs are where the time goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bytes/staging.h"
#include "codeset/iso2022_decoder.h"
#include "codeset/stream_decoder.h"
#include "sequence/sequence_lexer.h"
#include "tables/tables.h"

namespace ttyxlat {

class iso2022_codeset;
class iso2022_composition;
class multibyte_codeset;
class multibyte_composition;
class single_byte_codeset;

enum class shell_codec_kind : std::uint8_t { byte_table, multi_byte, iso2022 };

struct shell_codec {
    shell_codec_kind kind = shell_codec_kind::byte_table;
    // -u named a codeset: both directions translate, whatever a map says.
    bool codeset_given = false;
    // The kind's own tables; shared only so that copies of the codec stay
    // cheap and the holder need not know the types.
    std::shared_ptr<multibyte_codeset> multi_byte;
    std::shared_ptr<iso2022_codeset> iso2022;
    // The byte_table kind's codeset, when -u named one.
    std::shared_ptr<single_byte_codeset> single_byte;
};

// The codec's side of the filter's state, carried from one read to the next:
// the character being converted, or the shift state and what is pending.
struct shell_codec_state {
    stream_decoder_state stream;
    iso2022_output_state iso2022;
};

// One decoding call's view: the codec, its state, the output table (the
// byte_table kind's strings) and where the result goes.
struct shell_decoder {
    shell_codec_state& state;
    const shell_codec& codec;
    const string_table& output_table;
    staging_area& staging;
    output_sink& out;
    // The multi_byte kind's cells in the terminal's bytes (-t), when the
    // pipeline builder composed them: what is written is then the
    // terminal's, not UTF-8.
    const multibyte_composition* composed_cells = nullptr;
    // The same for the iso2022 kind (codeset/iso2022_composition.h).
    const iso2022_composition* composed_iso2022 = nullptr;
};

// Whether runs of text go through decode_shell_run; the byte_table kind's
// runs are the filter's own inline copies of the table.
inline bool decodes_runs(const shell_codec& codec) { return codec.kind != shell_codec_kind::byte_table; }

// The multi-byte and ISO 2022 kinds of the two calls below, out of line.
bool cut_codeset_character_before(shell_decoder& decoder, unsigned char c, int off_byte);
bool decode_codeset_byte(shell_decoder& decoder, unsigned char c, lexer_state before, lexer_event event,
                         const sequence_lexer& lexer);

// A character being converted is cut by a control byte and by the off byte
// (`off_byte`, -1 for none) before anything else happens to the byte: it
// shows as U+FFFD. The ISO 2022 decoder cuts at control bytes itself.
// False when a write failed. Inline, as the next: the filter's every byte
// outside a run comes here.
inline bool cut_before_byte(shell_decoder& decoder, unsigned char c, int off_byte) {
    if (decoder.codec.kind == shell_codec_kind::byte_table) return true;
    return cut_codeset_character_before(decoder, c, off_byte);
}

// One byte while translation is on, told what the lexer made of it (where
// sequences begin and end is the lexer's to say).
inline bool decode_shell_byte(shell_decoder& decoder, unsigned char c, lexer_state before, lexer_event event,
                              const sequence_lexer& lexer) {
    if (decoder.codec.kind != shell_codec_kind::byte_table)
        return decode_codeset_byte(decoder, c, before, event, lexer);
    // The byte's output table string, or the byte itself.
    const table_string& string = decoder.output_table[c];
    if (!string.present()) return stage_byte(decoder.staging, decoder.out, c);
    return stage_bytes(decoder.staging, decoder.out, string.bytes, static_cast<int>(string.length));
}

// Text in ground from `i` up to `end` or the first ESC; the ISO 2022 decoder
// also takes the plain ESC sequences `lexer` reads whole, when it is given.
// Not for the byte_table kind. Returns where it stopped, or -1 when a write
// failed.
int decode_shell_run(shell_decoder& decoder, const unsigned char* bytes, int i, int end, sequence_lexer* lexer);

// Translation was switched off: a character begun shows as U+FFFD.
bool cut_shell_character(shell_decoder& decoder);

// The output ends: a character begun shows as U+FFFD, a pending ESC sequence
// passes as it came.
bool finish_shell_decoding(shell_decoder& decoder);

// Translation went off where the iso2022 kind writes the terminal's bytes:
// the character the terminal's encoder would be gathering shows as U+FFFD,
// as it does in the encoder.
bool end_composed_character(shell_decoder& decoder);

}  // namespace ttyxlat
