// Translation of what the shell writes, on its way to the user's terminal:
// each byte through output_table, ESC ( x through escape_table, and the
// switching of translation off and on by the control bytes and by the SGR
// font selections ESC [ 10 m (on) and ESC [ 11 m / ESC [ 12 m (off), read
// by the sequence lexer (output/font_switch.h).
#pragma once

#include "codeset/shell_codec.h"
#include "codeset/terminal_output.h"
#include "output/font_switch.h"
#include "sequence/sequence_lexer.h"
#include "bytes/bytes.h"
#include "bytes/staging.h"
#include "tables/tables.h"

namespace ttyxlat {

// What the escape step holds back until the next byte shows whether it
// begins ESC ( x. Only while escape_table exists.
enum class escape_prefix {
    nothing,
    escape,        // ESC
    escape_paren,  // ESC (
};

// The filter's state, kept from one block to the next for the whole relay,
// so a sequence split across two reads is handled as if it came in one.
struct filter_state {
    bool mapping_on = true;  // false: bytes pass unchanged
    ttyxlat::escape_prefix escape_prefix = ttyxlat::escape_prefix::nothing;
    // The sequences of the bytes the font switch sees: those the shell wrote,
    // but for the ones a rule consumed (the switching bytes, and ESC and
    // ESC ( x taken by the escape step).
    sequence_lexer sequences;
    font_switch font;
    // The shell's codec: the character being converted, or the shift state.
    shell_codec_state codec;
};

// The output table laid out for the common case: each byte's replacement
// held inline, absent entries as the byte itself, so most bytes cost one
// fixed-size copy and no branch on what their entry holds. Built once from
// the tables before the relay starts; the tables must not change after.
struct output_plan {
    static constexpr int inline_length = 4;  // the longest UTF-8 sequence
    struct alignas(8) entry {
        unsigned char bytes[inline_length];
        unsigned char length;
        bool plain;  // handled by the inline copy alone: not ESC, not the
                     // off byte, and a replacement of at most 4 bytes
    };
    entry entries[256];
    // Every byte but NUL and ESC passes as itself: the bytes up to the
    // next of them are copied whole.
    bool copies_runs;
};

void plan_output(const translation_tables& tables, output_plan& plan);

// Where the filter's result goes: the sink its staging is flushed to, and,
// when that sink is the terminal's encoder (-t), the encoder itself, which
// the filter drives directly: it tells it where translation is off and hands
// it runs of plain text without staging them (one copy per byte). Under -t
// with a multi-byte shell codeset whose cells the pipeline builder composed
// with the terminal's codeset, the sink is the device and `composed_cells`
// gives the codec the terminal's bytes; with an ISO 2022 shell codec,
// `composed_iso2022` does (and the filter tells the codec where
// translation goes off).
struct filter_destination {
    output_sink& sink;
    terminal_output* terminal = nullptr;
    const multibyte_composition* composed_cells = nullptr;
    const iso2022_composition* composed_iso2022 = nullptr;

    filter_destination(output_sink& to) : sink(to) {}
    filter_destination(terminal_output& encoder) : sink(encoder), terminal(&encoder) {}
    filter_destination(output_sink& device, const multibyte_composition* cells,
                       const iso2022_composition* iso2022 = nullptr)
        : sink(device), composed_cells(cells), composed_iso2022(iso2022) {}
};

// Filters the n bytes the shell wrote and writes the result to `out`, in
// one write in the common case. The
// bytes that output_table would translate go through the shell's codec
// instead (codeset/shell_codec.h) where it decodes runs: a multi-byte
// codeset or one with shift sequences.
// `staged` is 0 on entry and on return. Every string in the tables must be
// shorter than the staging buffer. False when a write failed; the relay
// ends then.
bool filter_output(filter_state& state, const output_plan& plan, const translation_tables& tables,
                   const shell_codec& codec, const unsigned char* bytes, int n, staging_area& staging,
                   filter_destination out);

// The relay is ending: a character still held shows as U+FFFD, in the
// shell's codeset and in the terminal's encoder.
bool finish_output(filter_state& state, const shell_codec& codec, staging_area& staging, filter_destination out);

// The same, planning the tables on each call: for callers that filter
// little and may change the tables between calls.
bool filter_output(filter_state& state, const translation_tables& tables, const shell_codec& codec,
                   const unsigned char* bytes, int n, staging_area& staging, filter_destination out);

}  // namespace ttyxlat
