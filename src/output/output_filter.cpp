#include "output/output_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ttyxlat {
namespace {

constexpr unsigned char paren_byte = '(';
constexpr unsigned char escape_paren[2] = {escape_byte, paren_byte};

// Stands in for a control byte of 0, which never matches: no byte equals it.
constexpr int no_control_byte = -1;

// Stands in for a missing output_table: every entry absent.
const string_table no_strings{};

struct filter_context {
    filter_state& state;
    const output_plan& plan;
    const string_table& output_table;
    const string_table* escape_table;
    int map_off_char;  // no_control_byte when there is none
    int map_on_char;
    staging_area& staging;
    output_sink& out;
    terminal_output* terminal;  // set: out is the terminal's encoder (-t)
    const shell_codec& codec;
    const multibyte_composition* composed_cells;
    const iso2022_composition* composed_iso2022;
};

shell_decoder decoder_of(filter_context& context) {
    return shell_decoder{context.state.codec, context.codec, context.output_table, context.staging, context.out,
                         context.composed_cells, context.composed_iso2022};
}

// ---- Emitting -------------------------------------------------------------

bool emit(filter_context& context, const unsigned char* bytes, int k) {
    return stage_bytes(context.staging, context.out, bytes, k);
}

bool emit_byte(filter_context& context, unsigned char c) { return emit(context, &c, 1); }

bool emit_string(filter_context& context, const table_string& string) {
    return emit(context, string.bytes, static_cast<int>(string.length));
}

// ---- The font switch ------------------------------------------------------

// What the lexer's event for a byte does to the font, and so to the
// mapping; a change of mapping_on applies from the next byte on.
void follow_font(filter_state& state, lexer_event event) {
    // Only a CSI selects a font.
    if (event != lexer_event::csi_start && event != lexer_event::csi_parameter &&
        event != lexer_event::csi_dispatch)
        return;
    switch (follow_font_switch(state.font, state.sequences, event)) {
    case font_selected::primary:
        state.mapping_on = true;
        break;
    case font_selected::alternative:
        state.mapping_on = false;
        break;
    case font_selected::none:
        break;
    }
}

// Sees the byte as the shell wrote it.
void track_font(filter_state& state, unsigned char c) { follow_font(state, lex_byte(state.sequences, c)); }

// ---- The escape step ------------------------------------------------------

enum class escape_result { go_on, consumed, write_failed };

// Runs only while mapping is on and escape_table exists. Holds ESC
// and ESC ( until the following byte shows whether they begin ESC ( x.
escape_result escape_step(filter_context& context, unsigned char c) {
    filter_state& state = context.state;
    switch (state.escape_prefix) {
    case escape_prefix::nothing:
        if (c == escape_byte) {
            state.escape_prefix = escape_prefix::escape;
            return escape_result::consumed;
        }
        return escape_result::go_on;

    case escape_prefix::escape:
        if (c == paren_byte) {
            state.escape_prefix = escape_prefix::escape_paren;
            return escape_result::consumed;
        }
        if (!emit_byte(context, escape_byte)) return escape_result::write_failed;
        if (c == escape_byte) return escape_result::consumed;  // the new ESC is held in turn
        state.escape_prefix = escape_prefix::nothing;
        return escape_result::go_on;

    case escape_prefix::escape_paren: {
        const table_string& replacement = (*context.escape_table)[c];
        state.escape_prefix = escape_prefix::nothing;
        if (replacement.present())
            return emit_string(context, replacement) ? escape_result::consumed
                                                     : escape_result::write_failed;
        if (!emit(context, escape_paren, 2)) return escape_result::write_failed;
        if (c == escape_byte) {
            state.escape_prefix = escape_prefix::escape;
            return escape_result::consumed;
        }
        return escape_result::go_on;
    }
    }
    return escape_result::go_on;
}

// ---- One byte, every rule ------------------------------------------------

// A character being converted is cut by a control byte, and by the end of
// translation, before anything else happens to the byte.
bool cut_before(filter_context& context, unsigned char c) {
    shell_decoder decoder = decoder_of(context);
    return cut_before_byte(decoder, c, context.map_off_char);
}

// The byte through the shell's codec, told what the lexer made of the byte.
bool emit_converted(filter_context& context, unsigned char c, lexer_state before, lexer_event event) {
    shell_decoder decoder = decoder_of(context);
    return decode_shell_byte(decoder, c, before, event, context.state.sequences);
}

// The rest of a byte's way while translation is on: the lexer reads it, it is
// emitted, and what it does to the font applies from the next byte on.
bool convert_and_follow(filter_context& context, unsigned char c) {
    filter_state& state = context.state;
    const lexer_state before = state.sequences.state;
    const lexer_event event = lex_byte(state.sequences, c);
    if (!emit_converted(context, c, before, event)) return false;
    follow_font(state, event);
    return true;
}

bool apply_rules(filter_context& context, unsigned char c) {
    filter_state& state = context.state;
    if (state.mapping_on && !cut_before(context, c)) return false;
    if (!state.mapping_on) {  // translation off: only map_on_char is special
        if (c == context.map_on_char) {
            state.mapping_on = true;
            return true;
        }
        if (!emit_byte(context, c)) return false;
        track_font(state, c);
        return true;
    }
    if (c == context.map_off_char) {  // before any held ESC is decided
        state.mapping_on = false;
        return true;
    }
    if (context.escape_table) {
        switch (escape_step(context, c)) {
        case escape_result::go_on:
            break;
        case escape_result::consumed:
            return true;
        case escape_result::write_failed:
            return false;
        }
    }
    if (!convert_and_follow(context, c)) return false;
    if (state.mapping_on) return true;
    shell_decoder decoder = decoder_of(context);
    return cut_shell_character(decoder);
}

bool filter_byte(filter_context& context, unsigned char c) {
    const bool was_on = context.state.mapping_on;
    if (!apply_rules(context, c)) return false;
    if (context.state.mapping_on == was_on) return true;
    if (context.terminal) return context.terminal->switch_translation(context.state.mapping_on, context.staging);
    if (!context.composed_iso2022 || context.state.mapping_on) return true;
    // The bytes after pass as they are: what the codec wrote in the
    // terminal's bytes may not leave a character begun, as the encoder's
    // switch would not.
    shell_decoder decoder = decoder_of(context);
    return end_composed_character(decoder);
}

// ---- Runs of ordinary bytes -----------------------------------------------
//
// Most output holds no ESC and no control byte. While nothing is held and the
// lexer is in ground, such a byte only goes through output_table (or, with the
// mapping off, passes as it is) and leaves every state as it was, so these
// loops handle it with the staging position in a register and return at the
// first byte that needs every rule. They return the index of that byte,
// n at the end of the block, or -1 when a write failed.

bool flush_from_run(filter_context& context, int staged) {
    context.staging.staged = staged;
    return flush_staged(context.staging, context.out);
}

int translate_run(filter_context& context, const unsigned char* bytes, int i, int n) {
    const output_plan::entry* const entries = context.plan.entries;
    unsigned char* const buffer = context.staging.staging_buffer;
    int staged = context.staging.staged;
    for (; i < n; ++i) {
        const output_plan::entry& entry = entries[bytes[i]];
        if (!entry.plain) break;
        if (staged + entry.length > staging_limit) {
            if (!flush_from_run(context, staged)) return -1;
            staged = 0;
        }
        std::memcpy(buffer + staged, entry.bytes, output_plan::inline_length);
        staged += entry.length;
    }
    context.staging.staged = staged;
    return i;
}

// The first NUL or ESC from `i` on, or n: eight bytes at a time.
int end_of_copied_run(const unsigned char* bytes, int i, int n) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    constexpr std::uint64_t escapes = ones * escape_byte;
    const auto has_zero_byte = [](std::uint64_t word) { return ((word - ones) & ~word & highs) != 0; };
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (has_zero_byte(word) || has_zero_byte(word ^ escapes)) break;
    }
    while (i < n && bytes[i] != 0 && bytes[i] != escape_byte) ++i;
    return i;
}

// When every byte but NUL and ESC stands for itself (no table for what the
// shell writes, as under -t or with a map of input alone): the bytes up to
// the next of them are copied whole.
int copy_run(filter_context& context, const unsigned char* bytes, int i, int n) {
    const int end = end_of_copied_run(bytes, i, n);
    if (context.terminal) {
        // Straight into the terminal's encoder, after what is staged.
        staging_area& staging = context.staging;
        if (staging.staged > 0 && !context.terminal->take(staging.staging_buffer, staging.staged)) return -1;
        staging.staged = 0;
        return context.terminal->take(bytes + i, end - i) ? end : -1;
    }
    unsigned char* const buffer = context.staging.staging_buffer;
    int staged = context.staging.staged;
    while (i < end) {
        if (staged == staging_limit) {
            if (!flush_from_run(context, staged)) return -1;
            staged = 0;
        }
        const int taken = std::min(end - i, staging_limit - staged);
        std::memcpy(buffer + staged, bytes + i, static_cast<std::size_t>(taken));
        staged += taken;
        i += taken;
    }
    context.staging.staged = staged;
    return i;
}

int pass_run(filter_context& context, const unsigned char* bytes, int i, int n) {
    const int stop = context.map_on_char;
    unsigned char* const buffer = context.staging.staging_buffer;
    int staged = context.staging.staged;
    for (; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == escape_byte || c == stop) break;
        if (staged == staging_limit) {
            if (!flush_from_run(context, staged)) return -1;
            staged = 0;
        }
        buffer[staged++] = c;
    }
    context.staging.staged = staged;
    return i;
}

// Where the off byte next is from `i` on, or n: the codeset's runs end
// there, for the rules to switch the mapping.
int find_off_byte(const filter_context& context, const unsigned char* bytes, int i, int n) {
    if (context.map_off_char == no_control_byte) return n;
    const void* found =
        std::memchr(bytes + i, context.map_off_char, static_cast<std::size_t>(n - i));
    return found ? static_cast<int>(static_cast<const unsigned char*>(found) - bytes) : n;
}

// Text in ground through the codeset's decoder, up to `end` or the first
// ESC; the decoder of a codeset with shift sequences also takes the plain
// ESC sequences the lexer reads whole (above all its designations between
// runs of text): they never select a font. With an escape table every ESC
// is the escape step's. Returns where it stopped, or -1 when a write failed.
int decode_runs(filter_context& context, const unsigned char* bytes, int i, int end) {
    shell_decoder decoder = decoder_of(context);
    sequence_lexer* lexer = context.escape_table ? nullptr : &context.state.sequences;
    return decode_shell_run(decoder, bytes, i, end, lexer);
}

int control_byte(unsigned char c) { return c == 0 ? no_control_byte : c; }

}  // namespace

void plan_output(const translation_tables& tables, output_plan& plan) {
    const string_table& strings = tables.output_table ? *tables.output_table : no_strings;
    for (int c = 0; c < 256; ++c) {
        output_plan::entry& entry = plan.entries[c];
        entry = output_plan::entry{};
        const table_string& string = strings[c];
        if (!string.present()) {
            entry.bytes[0] = static_cast<unsigned char>(c);
            entry.length = 1;
        } else if (string.length <= output_plan::inline_length) {
            std::memcpy(entry.bytes, string.bytes, string.length);
            entry.length = static_cast<unsigned char>(string.length);
        }
        entry.plain = c != escape_byte && c != control_byte(tables.map_off_char) &&
                      (!string.present() || string.length <= output_plan::inline_length);
    }
    plan.copies_runs = true;
    for (int c = 1; c < 256; ++c) {
        const output_plan::entry& entry = plan.entries[c];
        const bool itself = entry.plain && entry.length == 1 && entry.bytes[0] == c;
        if (c != escape_byte && !itself) plan.copies_runs = false;
    }
}

bool finish_output(filter_state& state, const shell_codec& codec, staging_area& staging, filter_destination out) {
    shell_decoder decoder{state.codec, codec, no_strings, staging, out.sink, out.composed_cells,
                          out.composed_iso2022};
    if (!finish_shell_decoding(decoder) || !flush_staged(staging, out.sink)) return false;
    return !out.terminal || out.terminal->finish();
}

bool filter_output(filter_state& state, const translation_tables& tables, const shell_codec& codec,
                   const unsigned char* bytes, int n, staging_area& staging, filter_destination out) {
    output_plan plan;
    plan_output(tables, plan);
    return filter_output(state, plan, tables, codec, bytes, n, staging, out);
}

bool filter_output(filter_state& state, const output_plan& plan, const translation_tables& tables,
                   const shell_codec& codec, const unsigned char* bytes, int n, staging_area& staging,
                   filter_destination out) {
    filter_context context{state,
                           plan,
                           tables.output_table ? *tables.output_table : no_strings,
                           tables.escape_table,
                           control_byte(tables.map_off_char),
                           control_byte(tables.map_on_char),
                           staging,
                           out.sink,
                           out.terminal,
                           codec,
                           out.composed_cells,
                           out.composed_iso2022};
    int i = 0;
    int next_off = -1;  // where the next off byte is, once looked for
    while (i < n) {
        // Text in ground, and the content of a string, leave the lexer as it
        // is: runs of them need no rule but the per-byte table.
        const bool ground = in_ground(state.sequences);
        if (ground || in_string_content(state.sequences)) {
            const int end = ground ? n : end_of_string_content(bytes, i, n);
            // A held ESC or ESC ( waits while the mapping is off.
            if (!state.mapping_on) {
                i = pass_run(context, bytes, i, end);
            } else if (state.escape_prefix == escape_prefix::nothing) {
                if (decodes_runs(codec)) {
                    if (ground && next_off < i) next_off = find_off_byte(context, bytes, i, n);
                    if (ground) i = decode_runs(context, bytes, i, next_off);
                } else if (plan.copies_runs) {
                    i = copy_run(context, bytes, i, end);
                } else {
                    i = translate_run(context, bytes, i, end);
                }
            }
            if (i < 0) return false;
            if (i == n) break;
        }
        if (!filter_byte(context, bytes[i])) return false;
        ++i;
    }
    if (staging.staged > 0) return flush_staged(staging, out.sink);
    // What the terminal's encoder took straight from the runs.
    return !out.terminal || out.terminal->flush();
}

}  // namespace ttyxlat
