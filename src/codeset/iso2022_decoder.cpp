#include "codeset/iso2022_decoder.h"

#include <cstring>

#include "bytes/bytes.h"
#include "codeset/iso2022_composition.h"

namespace ttyxlat {

namespace {

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char delete_byte = 0x7F;
// ESC ( B, padded to a word: the staging buffer's slack takes the copy.
constexpr unsigned char ascii_designation[4] = {escape_byte, '(', 'B', 0};

// ---- What the state makes of the bytes ------------------------------------

bool is_character_byte(charset set, unsigned char c) {
    if (has_96_characters(set)) return c >= 0x20 && c <= 0x7F;
    return c >= 0x21 && c <= 0x7E;
}

// ---- Emitting ---------------------------------------------------------------

// Composed with the terminal's codeset, every byte that is not a cell goes
// through the terminal's encoder's rule, as in the two stages.
bool emit(iso2022_output& decoder, const unsigned char* bytes, int k) {
    if (decoder.terminal)
        return decoder.terminal->stage_utf8(decoder.state.terminal_gathering, decoder.staging, decoder.out, bytes, k);
    return stage_bytes(decoder.staging, decoder.out, bytes, k);
}

bool emit_byte(iso2022_output& decoder, unsigned char c) {
    if (decoder.terminal) return emit(decoder, &c, 1);
    return stage_byte(decoder.staging, decoder.out, c);
}

bool emit_replacement(iso2022_output& decoder) {
    return emit(decoder, replacement_character, sizeof replacement_character);
}

// ---- Driving iconv ------------------------------------------------------------

// Resets the conversion and gives it the designations and the shift that
// make its state `shift`.
void set_up_conversion(const iso2022_codeset& codeset, const shift_state& shift) {
    const iconv_converter& converter = codeset.codeset_to_utf8();
    converter.reset();
    unsigned char ignored[16];
    constexpr g_slot order[] = {g_slot::g1, g_slot::g2, g_slot::g3, g_slot::g0};
    for (g_slot slot : order) {
        const charset set = shift.g[static_cast<int>(slot)];
        if (!is_codeset_set(set) || set == charset::codeset_initial) continue;
        if (slot == g_slot::g0 && set == charset::ascii) continue;  // the initial state
        if (const designation* made = designation_of(codeset, slot, set))
            converter.convert_run(made->bytes, std::strlen(made->bytes), ignored, sizeof ignored);
    }
    if (shift.invoked == g_slot::g1) {
        const char* shift_out = invocation_of(g_slot::g1).once;
        converter.convert_run(shift_out, std::strlen(shift_out), ignored, sizeof ignored);
    }
}

// One character that the tables do not hold (more than one code point, or
// longer UTF-8 than a cell), by iconv from state `start`; U+FFFD when iconv
// refuses it.
bool convert_character(iso2022_output& decoder, const shift_state& start, const unsigned char* bytes, int n) {
    set_up_conversion(decoder.codeset, start);
    unsigned char output[64];
    const conversion_result run =
        decoder.codeset.codeset_to_utf8().convert_run(bytes, static_cast<std::size_t>(n), output, sizeof output);
    if (run.stop != conversion_stop::done || run.made == 0) return emit_replacement(decoder);
    return emit(decoder, output, static_cast<int>(run.made));
}

// ---- Characters -------------------------------------------------------------------

// Where the cell of a character of a set with a table stands: `character`
// is its one or two bytes.
int cell_index(charset set, const unsigned char* character) {
    if (bytes_per_character(set) == 2) return (character[0] - 0x21) * 94 + (character[1] - 0x21);
    return character[0] - 0x20;
}

// A whole character in state `shift`: `bytes` are its bytes, after ESC N
// or ESC O when it comes through a single shift.
bool emit_character(iso2022_output& decoder, const shift_state& shift, const unsigned char* bytes, int n) {
    shift_state own = shift;
    const unsigned char* character = bytes;
    if (bytes[0] == iso2022::escape) {
        own.single_shift = single_shift_named(bytes[1]);
        character = bytes + 2;
    }
    const charset set = active_set(decoder.codeset, own);
    if (const utf8_cell* cells = decoder.codeset.cells(set)) {
        const int index = cell_index(set, character);
        const utf8_cell& cell = cells[index];
        if (cell.bytes[0] == cell_invalid) return emit_replacement(decoder);
        if (cell.bytes[0] != cell_longer) {
            if (!decoder.terminal) return stage_cell(decoder.staging, decoder.out, cell);
            return decoder.terminal->stage_cell(decoder.state.terminal_gathering, decoder.staging, decoder.out,
                                                decoder.terminal->cells(set)[index], cell);
        }
    }
    shift_state start = shift;
    end_character(start);
    return convert_character(decoder, start, bytes, n);
}

// How the bytes 0x21..0x7E of a set become text.
enum class text_kind : std::uint8_t {
    as_is,        // ASCII, or a set of the terminal's: the bytes themselves
    single_byte,  // a character each, from the set's cells
    double_byte,  // a character in each pair, from the set's cells
    no_cells,     // by iconv alone: no table was made for the set
};

struct text_setting {
    text_kind kind;
    const utf8_cell* cells;
};

text_setting setting_for(const iso2022_codeset& codeset, charset set) {
    if (set == charset::ascii || set == charset::terminal_set) return {text_kind::as_is, nullptr};
    const utf8_cell* cells = codeset.cells(set);
    if (!cells) return {text_kind::no_cells, nullptr};
    return {bytes_per_character(set) == 2 ? text_kind::double_byte : text_kind::single_byte, cells};
}

// ---- The rules that change the state ----------------------------------------------

void hold(iso2022_output_state& state, const unsigned char* bytes, int count, scan_step step) {
    std::memmove(state.pending, bytes, static_cast<std::size_t>(count));  // may be the pending bytes
    state.pending_count = count;
    state.scan_step = step;
}

// Bytes of an ESC sequence that is the terminal's, pending or in the read.
bool pass_sequence(iso2022_output& decoder, const unsigned char* sequence, int count) {
    iso2022_output_state& state = decoder.state;
    state.pending_count = 0;
    state.scan_step = scan_step::text;
    return emit(decoder, sequence, count);
}

bool pass_pending(iso2022_output& decoder) { return pass_sequence(decoder, decoder.state.pending, decoder.state.pending_count); }

// The codeset's designation of `set` into `slot`. ASCII text after a G0
// designation must not be drawn through whatever the terminal's G0 holds
// (a line-drawing set, or one ESC 8 restored unseen): a designation of
// ASCII reaches it as ESC ( B, and so does any G0 designation that takes
// the slot back from a set of the terminal's. `composed`: decoder.terminal
// is set (a template argument, so that the text loop pays no test for it).
template <bool composed>
bool follow_designation(iso2022_output& decoder, g_slot slot, charset set) {
    const charset held_set = decoder.state.shift.g[static_cast<int>(slot)];
    const bool ascii_again = set == charset::ascii || set == charset::jis_roman;
    if (slot == g_slot::g0 && ((ascii_again && decoder.state.live_terminal) || held_set == charset::terminal_set)) {
        // ASCII reaches the terminal's encoder unchanged while it gathers
        // nothing, as it does in the text loop.
        if constexpr (composed) {
            if (decoder.state.terminal_gathering.count > 0) {
                if (!emit(decoder, ascii_designation, 3)) return false;
                designate(decoder.state.shift, slot, set);
                return true;
            }
        }
        staging_area& staging = decoder.staging;
        if (staging.staged + 3 > staging_limit && !flush_staged(staging, decoder.out)) return false;
        std::memcpy(staging.staging_buffer + staging.staged, ascii_designation, sizeof ascii_designation);
        staging.staged += 3;
    }
    designate(decoder.state.shift, slot, set);
    return true;
}

// SO and SI of a codeset with locking shifts. They show nothing while they
// invoke the codeset's sets, and reach the terminal while they invoke its
// own (line drawing through G1).
bool shift_lock(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    shift_state& shift = state.shift;
    if (c == iso2022::shift_in) {
        lock_shift(shift, c);
        if (!state.terminal_shifted_out) return true;
        state.terminal_shifted_out = false;
        return emit_byte(decoder, c);
    }
    const charset g1 = g1_for_shift_out(decoder.codeset, shift);
    if (g1 == charset::none) return emit_replacement(decoder);  // nothing to shift to
    lock_shift(shift, c);
    if (g1 != charset::terminal_set) return true;
    state.terminal_shifted_out = true;
    return emit_byte(decoder, c);
}

// RIS and DECSTR reset the terminal's sets and shifts: the decoder starts
// over with it.
void reset_with_terminal(iso2022_output_state& state) {
    reset_shift(state.shift);
    state.terminal_shifted_out = false;
}

// The slot a designation of the terminal's fills, from the intermediate
// bytes the lexer read: ESC I F or ESC $ I F with I one of ( ) * + (94
// characters) or , - . / (96), or ESC $ F; -1 when the sequence designates
// nothing.
int designated_slot(const sequence_lexer& lexer) {
    if (lexer.intermediate_count == 0) return -1;
    unsigned char intermediate = lexer.intermediates[0];
    if (intermediate == '$') {
        if (lexer.intermediate_count == 1) return 0;
        intermediate = lexer.intermediates[1];
    }
    if (intermediate < '(' || intermediate > '/') return -1;
    return (intermediate - '(') % 4;
}

// What an ESC sequence of the terminal's that has reached it does to the
// decoder: RIS resets, a designation fills its slot with a set of the
// terminal's (or ASCII).
void follow_terminal_escape(iso2022_output_state& state, const sequence_lexer& lexer) {
    if (lexer.intermediate_count == 0) {
        if (lexer.final_byte == 'c') reset_with_terminal(state);  // RIS
        return;
    }
    const int slot = designated_slot(lexer);
    if (slot < 0) return;
    const bool ascii = lexer.intermediate_count == 1 && lexer.intermediates[0] == '(' && lexer.final_byte == 'B';
    designate(state.shift, static_cast<g_slot>(slot), ascii ? charset::ascii : charset::terminal_set);
}

// A whole ESC sequence that is not the codeset's designation: a single
// shift, or the terminal's.
bool end_other_escape(iso2022_output& decoder, const unsigned char* sequence, int count, const sequence_lexer& lexer) {
    iso2022_output_state& state = decoder.state;
    if (count == 2) {
        const single_shift single = codeset_single_shift(state.shift, sequence[1]);
        if (single != single_shift::none) {
            state.shift.single_shift = single;
            hold(state, sequence, count, scan_step::character);  // ESC N stays pending before the character
            return true;
        }
    }
    if (!pass_sequence(decoder, sequence, count)) return false;
    follow_terminal_escape(state, lexer);
    return true;
}

// A whole ESC sequence, ESC, its intermediate bytes and its final byte:
// what it is decides what it does.
bool end_escape(iso2022_output& decoder, const unsigned char* sequence, int count, const sequence_lexer& lexer) {
    iso2022_output_state& state = decoder.state;
    const int index = match_designation(decoder.codeset, sequence, count);
    if (index < 0) return end_other_escape(decoder, sequence, count, lexer);
    state.pending_count = 0;
    state.scan_step = scan_step::text;
    const designation& made = designations[index];
    if (decoder.terminal) return follow_designation<true>(decoder, made.slot, made.set);
    return follow_designation<false>(decoder, made.slot, made.set);
}

// ---- One byte -----------------------------------------------------------------------

bool decode_text_byte(iso2022_output& decoder, unsigned char c);

// A byte between characters and sequences.
bool take_text_byte(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    const iso2022_codeset& codeset = decoder.codeset;
    if (c >= 0x80) return emit_replacement(decoder);  // never in a 7-bit codeset
    if (codeset.has_locking_shifts() && (c == iso2022::shift_out || c == iso2022::shift_in))
        return shift_lock(decoder, c);
    if (c == line_feed) {
        begin_line(codeset, state.shift);
        return emit_byte(decoder, c);
    }
    const charset set = active_set(codeset, state.shift);
    if (!is_character_byte(set, c)) return emit_byte(decoder, c);  // space, DEL, control bytes
    switch (setting_for(codeset, set).kind) {
    case text_kind::as_is:
        return emit_byte(decoder, c);
    case text_kind::single_byte:
    case text_kind::no_cells:
        if (bytes_per_character(set) == 1) return emit_character(decoder, state.shift, &c, 1);
        break;
    case text_kind::double_byte:
        break;
    }
    hold(state, &c, 1, scan_step::character);
    return true;
}

// A byte after the first of a character.
bool continue_character(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    const charset set = active_set(decoder.codeset, state.shift);
    if (!is_character_byte(set, c)) {
        // Cut: U+FFFD for what was pending, and the byte is taken afresh.
        return cut_partial_character(decoder) && take_text_byte(decoder, c);
    }
    state.pending[state.pending_count++] = c;
    const int prefix = state.shift.single_shift == single_shift::none ? 0 : 2;
    if (state.pending_count - prefix < bytes_per_character(set)) return true;
    shift_state start = state.shift;
    end_character(start);
    end_character(state.shift);
    state.scan_step = scan_step::text;
    const int count = state.pending_count;
    state.pending_count = 0;
    return emit_character(decoder, start, state.pending, count);
}

// A byte of text: the lexer is in ground and the byte is no ESC.
bool decode_text_byte(iso2022_output& decoder, unsigned char c) {
    switch (decoder.state.scan_step) {
    case scan_step::character:
        return continue_character(decoder, c);
    case scan_step::escape:
        // An ESC sequence the lexer left while the decoder did not look
        // (translation was off): what was pending passes.
        if (!pass_pending(decoder)) return false;
        break;
    case scan_step::text:
        break;
    }
    return take_text_byte(decoder, c);
}

// Whatever the decoder holds gives way to a sequence: a character begun
// shows as U+FFFD, ESC and the bytes after it pass.
bool give_way_to_sequence(iso2022_output& decoder) {
    switch (decoder.state.scan_step) {
    case scan_step::character:
        return cut_partial_character(decoder);
    case scan_step::escape:
        return pass_pending(decoder);
    case scan_step::text:
        break;
    }
    return true;
}

// A byte after ESC, as the lexer read it (`event`, and its state after the
// byte). The sequence is pending, for it may be the codeset's designation,
// which shows nothing; anything it cannot be passes at once.
bool continue_escape(iso2022_output& decoder, unsigned char c, lexer_event event, const sequence_lexer& lexer) {
    iso2022_output_state& state = decoder.state;
    const bool holding = state.scan_step == scan_step::escape;
    switch (event) {
    case lexer_event::control:  // acts at once; the sequence goes on
        if (state.scan_step == scan_step::character && !cut_partial_character(decoder)) return false;
        return emit_byte(decoder, c);
    case lexer_event::cancelled:
        if (!give_way_to_sequence(decoder)) return false;
        return c >= 0x80 ? take_text_byte(decoder, c) : emit_byte(decoder, c);
    case lexer_event::escape_dispatch:
        if (holding && state.pending_count < iso2022_output_state::pending_room) {
            state.pending[state.pending_count++] = c;
            return end_escape(decoder, state.pending, state.pending_count, lexer);
        }
        // Longer than any designation: it has passed, and so does its end.
        if (!give_way_to_sequence(decoder) || !emit_byte(decoder, c)) return false;
        follow_terminal_escape(state, lexer);
        return true;
    case lexer_event::none:
    case lexer_event::csi_start:
    case lexer_event::csi_parameter:
    case lexer_event::csi_dispatch:
    case lexer_event::string_end:
        break;
    }
    if (lexer.state == lexer_state::escape_intermediate && holding &&
        state.pending_count < iso2022_output_state::pending_room - 1) {
        state.pending[state.pending_count++] = c;
        return true;
    }
    // A CSI or a string begins, ST ends a string, DEL is nothing, or the
    // sequence is too long to hold: the byte passes with what was pending.
    return give_way_to_sequence(decoder) && emit_byte(decoder, c);
}

// ---- Runs of text ------------------------------------------------------------------
//
// Most text is characters of the invoked set and control bytes that change
// nothing. These loops take them with the staging position at hand and stop
// at the first byte that needs decode_one_byte; they return where they
// stopped, or -1 when a write failed.

// Printable ASCII, space and DEL, copied as they are, without a check for
// room per byte.
int copy_as_is_run(staging_area& staging, output_sink& out, const unsigned char* bytes, int i, int n) {
    for (;;) {
        const int room = staging_limit - staging.staged;
        const int end = n - i < room ? n : i + room;
        unsigned char* to = staging.staging_buffer + staging.staged;
        const int from = i;
        for (; i < end; ++i) {
            const unsigned char c = bytes[i];
            if (c < 0x20 || c > delete_byte) break;
            *to++ = c;
        }
        staging.staged += i - from;
        if (i < end || i == n) return i;
        if (!flush_staged(staging, out)) return -1;  // the buffer is full
    }
}

// The tables of the text loop below: the cells' UTF-8 as the decoder
// writes it, or their bytes in the terminal's codeset.
template <typename Cell>
struct cells_setting {
    text_kind kind;
    const Cell* cells;
};

struct utf8_cells {
    static constexpr bool composed = false;
    using cell = utf8_cell;
    const iso2022_codeset& codeset;
    cells_setting<utf8_cell> setting(charset set) const {
        const text_setting made = setting_for(codeset, set);
        return {made.kind, made.cells};
    }
    static bool holds_character(const utf8_cell& cell) { return cell_has_character(cell); }
    static int length(const utf8_cell& cell) { return utf8_length(cell.bytes[0]); }
};

struct terminal_cells {
    static constexpr bool composed = true;
    using cell = composed_cell;
    const iso2022_codeset& codeset;
    const iso2022_composition& composition;
    cells_setting<composed_cell> setting(charset set) const {
        return {setting_for(codeset, set).kind, composition.cells(set)};
    }
    static bool holds_character(const composed_cell& cell) { return cell.length != composed_cell_elsewhere; }
    static int length(const composed_cell& cell) { return cell.length; }
};

template <typename Cells>
int decode_single_run(staging_area& staging, output_sink& out, const typename Cells::cell* cells,
                      const unsigned char* bytes, int i, int n) {
    for (; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x21 || c > 0x7E) break;
        const auto& cell = cells[c - 0x20];
        if (!Cells::holds_character(cell)) break;
        const int length = Cells::length(cell);
        if (staging.staged + length > staging_limit && !flush_staged(staging, out)) return -1;
        std::memcpy(staging.staging_buffer + staging.staged, &cell, sizeof cell);
        staging.staged += length;
    }
    return i;
}

// A pair cut by the end of the read stops the run: decode_one_byte holds it.
template <typename Cells>
int decode_double_run(staging_area& staging, output_sink& out, const typename Cells::cell* cells,
                      const unsigned char* bytes, int i, int n) {
    unsigned char* const buffer = staging.staging_buffer;
    int staged = staging.staged;
    for (; n - i >= 2; i += 2) {
        const unsigned first = bytes[i] - 0x21u;
        const unsigned second = bytes[i + 1] - 0x21u;
        if (first >= 94 || second >= 94) break;
        const auto& cell = cells[first * 94 + second];
        if (!Cells::holds_character(cell)) break;
        // As stage_cell, with the count kept in a register.
        const int length = Cells::length(cell);
        if (staged + length > staging_limit) {
            staging.staged = staged;
            if (!flush_staged(staging, out)) return -1;
            staged = 0;
        }
        std::memcpy(buffer + staged, &cell, sizeof cell);
        staged += length;
    }
    staging.staged = staged;
    return i;
}

// Text in the current state: characters of the invoked set, control bytes
// that leave the set as it is, and, when `lexer` is given, the ESC
// sequences it reads whole (above all the designations between runs of
// text, compared as a word). Stops at any other ESC; returns where it
// stopped, n, or -1 when a write failed. Composed, it takes nothing while
// the terminal's encoder gathers a character (a raw byte of a sequence was
// the last written): the byte-by-byte path decides what that shows.
template <typename Cells>
int decode_text_run(iso2022_output& decoder, const Cells tables, const unsigned char* bytes, int i, int n,
                    sequence_lexer* lexer) {
    const iso2022_codeset& codeset = decoder.codeset;
    iso2022_output_state& state = decoder.state;
    if constexpr (Cells::composed)
        if (state.terminal_gathering.count > 0) return i;
    charset set = active_set(codeset, state.shift);
    cells_setting<typename Cells::cell> setting = tables.setting(set);
    const bool locking = codeset.has_locking_shifts();
    staging_area& staging = decoder.staging;
    while (i < n) {
        switch (setting.kind) {
        case text_kind::as_is:
            i = copy_as_is_run(staging, decoder.out, bytes, i, n);
            break;
        case text_kind::single_byte:
            i = decode_single_run<Cells>(staging, decoder.out, setting.cells, bytes, i, n);
            break;
        case text_kind::double_byte:
            i = decode_double_run<Cells>(staging, decoder.out, setting.cells, bytes, i, n);
            break;
        case text_kind::no_cells:
            break;
        }
        if (i < 0 || i == n) return i;
        const unsigned char c = bytes[i];
        if (c == iso2022::escape) {
            const int room = n - i < iso2022_output_state::pending_room ? n - i : iso2022_output_state::pending_room;
            const int length = lexer ? lex_escape_sequence(*lexer, bytes + i, room) : 0;
            if (length == 0) return i;
            // Compared as a word while the read holds four bytes.
            const int index = match_designation(codeset, bytes + i, n - i);
            i += length;
            if (index >= 0 && designation_lengths[static_cast<std::size_t>(index)] == length) {
                const designation& made = designations[index];
                if (!follow_designation<Cells::composed>(decoder, made.slot, made.set)) return -1;
                if (made.slot == state.shift.invoked && made.set != set) {  // no single shift in a run
                    set = made.set;
                    setting = tables.setting(set);
                }
                continue;
            }
            if (!end_other_escape(decoder, bytes + i - length, length, *lexer)) return -1;
            if (state.scan_step != scan_step::text) return i;  // a single shift holds its character
            if constexpr (Cells::composed)
                if (state.terminal_gathering.count > 0) return i;
        } else {
            if ((c >= 0x21 && c <= 0x7E) || c >= 0x80) return i;
            if (locking && (c == iso2022::shift_out || c == iso2022::shift_in)) return i;
            if (!stage_byte(staging, decoder.out, c)) return -1;
            ++i;
            if (c == line_feed) begin_line(codeset, state.shift);
        }
        const charset now = active_set(codeset, state.shift);
        if (now != set) {
            set = now;
            setting = tables.setting(set);
        }
    }
    return i;
}

bool is_soft_reset(const sequence_lexer& lexer) {
    return lexer.final_byte == 'p' && lexer.intermediate_count == 1 && lexer.intermediates[0] == '!' &&
           !lexer.parameter_bytes;
}

}  // namespace

bool partial_character_held(const iso2022_output_state& state) { return state.scan_step == scan_step::character; }

int decode_output_text(iso2022_output& decoder, const unsigned char* bytes, int i, int n, sequence_lexer* lexer) {
    const iso2022_output_state& state = decoder.state;
    while (i < n) {
        if (state.scan_step == scan_step::text) {
            i = decoder.terminal ? decode_text_run(decoder, terminal_cells{decoder.codeset, *decoder.terminal}, bytes, i, n, lexer)
                                 : decode_text_run(decoder, utf8_cells{decoder.codeset}, bytes, i, n, lexer);
            if (i < 0 || i == n) break;
        }
        if (bytes[i] == iso2022::escape) break;
        if (!decode_text_byte(decoder, bytes[i])) return -1;
        ++i;
    }
    return i;
}

bool decode_output_byte(iso2022_output& decoder, unsigned char c, lexer_state before, lexer_event event,
                        const sequence_lexer& lexer) {
    iso2022_output_state& state = decoder.state;
    if (c == iso2022::escape) {
        if (!give_way_to_sequence(decoder)) return false;
        hold(state, &c, 1, scan_step::escape);
        return true;
    }
    switch (before) {
    case lexer_state::ground:
        return decode_text_byte(decoder, c);
    case lexer_state::escape:
    case lexer_state::escape_intermediate:
    case lexer_state::control_string_escape:
        return continue_escape(decoder, c, event, lexer);
    case lexer_state::csi_entry:
    case lexer_state::csi_param:
    case lexer_state::csi_intermediate:
    case lexer_state::csi_ignore:
        if (!give_way_to_sequence(decoder)) return false;
        if (event == lexer_event::cancelled && c >= 0x80) return take_text_byte(decoder, c);
        // Control bytes inside act at once and leave the sequence as it was.
        if (!emit_byte(decoder, c)) return false;
        if (event == lexer_event::csi_dispatch && is_soft_reset(lexer)) reset_with_terminal(state);  // DECSTR
        return true;
    case lexer_state::control_string:
        return give_way_to_sequence(decoder) && emit_byte(decoder, c);
    }
    return true;
}

bool cut_partial_character(iso2022_output& decoder) {
    iso2022_output_state& state = decoder.state;
    if (state.scan_step != scan_step::character) return true;
    state.scan_step = scan_step::text;
    state.pending_count = 0;
    end_character(state.shift);
    return emit_replacement(decoder);
}

bool finish_iso2022_output(iso2022_output& decoder) {
    if (!give_way_to_sequence(decoder)) return false;
    return end_terminal_character(decoder);
}

bool end_terminal_character(iso2022_output& decoder) {
    if (!decoder.terminal) return true;
    return decoder.terminal->end_gathering(decoder.state.terminal_gathering, decoder.staging, decoder.out);
}

}  // namespace ttyxlat
