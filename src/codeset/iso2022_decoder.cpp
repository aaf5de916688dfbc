#include "codeset/iso2022_decoder.h"

#include <cerrno>
#include <cstring>

#include "bytes/bytes.h"

namespace ttyxlat {

namespace {

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char delete_byte = 0x7F;
constexpr unsigned char ascii_designation[3] = {escape_byte, '(', 'B'};

// ---- What the state makes of the bytes ------------------------------------

charset active_set(const iso2022_codeset& codeset, const shift_state& shift) {
    switch (shift.single_shift) {
    case single_shift::g2:
        return shift.g[2];
    case single_shift::g3:
        return shift.g[3];
    case single_shift::none:
        break;
    }
    if (shift.invoked == g_slot::g1)
        return shift.g[1] != charset::none ? shift.g[1] : codeset.initial_g1();
    return shift.g[0];
}

bool is_character_byte(charset set, unsigned char c) {
    if (has_96_characters(set)) return c >= 0x20 && c <= 0x7F;
    return c >= 0x21 && c <= 0x7E;
}

charset g1_for_shift_out(const iso2022_codeset& codeset, const shift_state& shift) {
    return shift.g[1] != charset::none ? shift.g[1] : codeset.initial_g1();
}

// ESC N or ESC O with a set in G2 or G3 to take the character from.
single_shift single_shift_of(const shift_state& shift, unsigned char final_byte) {
    if (final_byte == iso2022::single_shift_2 && shift.g[2] != charset::none) return single_shift::g2;
    if (final_byte == iso2022::single_shift_3 && shift.g[3] != charset::none) return single_shift::g3;
    return single_shift::none;
}

// One unit of the text step, as the state sees it.
enum class item_kind {
    converted,     // a character, a designation or a locking shift
    passed,        // a control byte (or space) that reaches the terminal as it is
    line_end,      // a line feed while G1 is invoked: passes, and ends the shift
    invalid,       // not decodable: U+FFFD for `length` bytes
    incomplete,    // cut by the end of the read: held
    not_codeset,   // an ESC that begins no sequence of the codeset's
};

struct item {
    item_kind kind;
    int length;
    int designation = -1;  // the designation a converted item makes, if any
};

item next_item(const iso2022_codeset& codeset, const shift_state& shift, const unsigned char* bytes,
               int i, int n) {
    const unsigned char c = bytes[i];
    if (c == iso2022::escape) {
        const int index = match_designation(codeset, bytes + i, n - i);
        if (index >= 0) return {item_kind::converted, designation_lengths[static_cast<std::size_t>(index)], index};
        if (n - i < 2) return {item_kind::incomplete, n - i};
        if (index == -2) return {item_kind::incomplete, n - i};
        const single_shift single = single_shift_of(shift, bytes[i + 1]);
        if (single == single_shift::none) return {item_kind::not_codeset, 1};
        shift_state shifted = shift;
        shifted.single_shift = single;
        const charset set = active_set(codeset, shifted);
        const int width = bytes_per_character(set);
        for (int k = 0; k < width; ++k) {
            if (i + 2 + k >= n) return {item_kind::incomplete, n - i};
            if (!is_character_byte(set, bytes[i + 2 + k])) return {item_kind::invalid, 2 + k};
        }
        return {item_kind::converted, 2 + width};
    }
    if (c >= 0x80) return {item_kind::invalid, 1};
    if (codeset.has_locking_shifts() && (c == iso2022::shift_out || c == iso2022::shift_in)) {
        if (c == iso2022::shift_out && g1_for_shift_out(codeset, shift) == charset::none)
            return {item_kind::invalid, 1};
        return {item_kind::converted, 1};
    }
    const charset set = active_set(codeset, shift);
    if (is_character_byte(set, c)) {
        const int width = bytes_per_character(set);
        for (int k = 1; k < width; ++k) {
            if (i + k >= n) return {item_kind::incomplete, n - i};
            // A byte that cannot continue the character cuts it.
            if (!is_character_byte(set, bytes[i + k])) return {item_kind::invalid, k};
        }
        return {item_kind::converted, width};
    }
    if (shift.invoked == g_slot::g1 && c == line_feed) return {item_kind::line_end, 1};
    return {item_kind::passed, 1};
}

bool is_locking_shift(const iso2022_codeset& codeset, unsigned char c) {
    return codeset.has_locking_shifts() && (c == iso2022::shift_out || c == iso2022::shift_in);
}

// The state after a converted item.
void apply_item(const iso2022_codeset& codeset, shift_state& shift, const unsigned char* bytes, int i,
                const item& unit) {
    if (unit.designation >= 0) {
        const designation& made = designations[unit.designation];
        shift.g[static_cast<int>(made.slot)] = made.set;
        return;
    }
    if (unit.length == 1 && is_locking_shift(codeset, bytes[i]))
        shift.invoked = bytes[i] == iso2022::shift_out ? g_slot::g1 : g_slot::g0;
}

// ---- Emitting ---------------------------------------------------------------

bool emit(iso2022_output& decoder, const unsigned char* bytes, int k) {
    return stage_bytes(decoder.staging, decoder.out, bytes, k);
}

bool emit_replacement(iso2022_output& decoder) {
    return emit(decoder, replacement_character, sizeof replacement_character);
}

// ---- Driving iconv ------------------------------------------------------------

void feed(iconv_t descriptor, const char* bytes, std::size_t count) {
    char input[longest_designation];
    std::memcpy(input, bytes, count);
    char* input_at = input;
    std::size_t input_left = count;
    char output[16];
    char* output_at = output;
    std::size_t output_left = sizeof output;
    iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
}

// Resets the descriptor and gives it the designations and the shift that
// make its state `shift`.
void set_up_descriptor(const iso2022_codeset& codeset, const shift_state& shift) {
    iconv_t descriptor = codeset.codeset_to_utf8();
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    constexpr g_slot order[] = {g_slot::g1, g_slot::g2, g_slot::g3, g_slot::g0};
    for (g_slot slot : order) {
        const charset set = shift.g[static_cast<int>(slot)];
        if (set == charset::none || set == charset::codeset_initial) continue;
        if (slot == g_slot::g0 && set == charset::ascii) continue;  // the initial state
        if (const designation* made = designation_of(codeset, slot, set))
            feed(descriptor, made->bytes, std::strlen(made->bytes));
    }
    if (shift.invoked == g_slot::g1) {
        const char shift_out = static_cast<char>(iso2022::shift_out);
        feed(descriptor, &shift_out, 1);
    }
}

// One character that the tables do not hold (more than one code point, or
// longer UTF-8 than a cell), by iconv from state `start`; U+FFFD when iconv
// refuses it.
bool convert_character(iso2022_output& decoder, const shift_state& start, const unsigned char* bytes, int n) {
    set_up_descriptor(decoder.codeset, start);
    iconv_t descriptor = decoder.codeset.codeset_to_utf8();
    char input[iso2022_output_state::held_room];
    std::memcpy(input, bytes, static_cast<std::size_t>(n));
    char* input_at = input;
    std::size_t input_left = static_cast<std::size_t>(n);
    char output[64];
    char* output_at = output;
    std::size_t output_left = sizeof output;
    const std::size_t result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
    const int produced = static_cast<int>(sizeof output - output_left);
    if (result == static_cast<std::size_t>(-1) || input_left != 0 || produced == 0) return emit_replacement(decoder);
    return emit(decoder, reinterpret_cast<unsigned char*>(output), produced);
}

// ---- Characters -------------------------------------------------------------------

bool emit_cell(iso2022_output& decoder, const utf8_cell& cell) {
    return stage_cell(decoder.staging, decoder.out, cell);
}

// A whole character in state `shift`: `bytes` are its bytes, after ESC N
// or ESC O when it comes through a single shift.
bool emit_character(iso2022_output& decoder, const shift_state& shift, const unsigned char* bytes, int n) {
    shift_state own = shift;
    const unsigned char* character = bytes;
    if (bytes[0] == iso2022::escape) {
        own.single_shift = bytes[1] == iso2022::single_shift_2 ? single_shift::g2 : single_shift::g3;
        character = bytes + 2;
    }
    const charset set = active_set(decoder.codeset, own);
    const utf8_cell* cells = decoder.codeset.cells(set);
    if (cells) {
        const utf8_cell& cell = bytes_per_character(set) == 2 ? cells[(character[0] - 0x21) * 94 + (character[1] - 0x21)]
                                                                : cells[character[0] - 0x20];
        if (cell.bytes[0] == cell_invalid) return emit_replacement(decoder);
        if (cell.bytes[0] != cell_longer) return emit_cell(decoder, cell);
    }
    shift_state start = shift;
    start.single_shift = single_shift::none;
    return convert_character(decoder, start, bytes, n);
}

// ---- The text step --------------------------------------------------------------

void hold(iso2022_output_state& state, const unsigned char* bytes, int count, scan_step step) {
    std::memcpy(state.held, bytes, static_cast<std::size_t>(count));
    state.held_count = count;
    state.scan_step = step;
}

bool decode_held(iso2022_output& decoder, unsigned char c);

// How the text loop reads the bytes 0x21..0x7E of the invoked set.
enum class text_run : std::uint8_t {
    ascii,        // as they are
    single_byte,  // a character each, from the set's cells
    double_byte,  // a character in each pair, from the set's cells
    no_cells,     // left to the caller: no table was made for the set
};

struct text_setting {
    text_run run;
    const utf8_cell* cells;
};

text_setting setting_for(const iso2022_codeset& codeset, charset set) {
    if (set == charset::ascii) return {text_run::ascii, nullptr};
    const utf8_cell* cells = codeset.cells(set);
    if (!cells) return {text_run::no_cells, nullptr};
    return {bytes_per_character(set) == 2 ? text_run::double_byte : text_run::single_byte, cells};
}

// The three runs below take characters of the invoked set for as long as
// they come and stop at the first byte that is anything else; they return
// where they stopped, or -1 when a write failed. A printable off byte never
// reaches them (decode_output_run ends the text before it).

// Printable ASCII, space and DEL, copied as they are, without a check for
// room per byte.
int copy_ascii_run(staging_area& staging, output_sink& out, const unsigned char* bytes, int i, int n) {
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

int decode_single_run(staging_area& staging, output_sink& out, const utf8_cell* cells, const unsigned char* bytes,
                      int i, int n) {
    for (; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x21 || c > 0x7E) break;
        const utf8_cell& cell = cells[c - 0x20];
        if (!cell_has_character(cell)) break;
        if (!stage_cell(staging, out, cell)) return -1;
    }
    return i;
}

// A pair cut by the end of the read stops the run: it is held.
int decode_double_run(staging_area& staging, output_sink& out, const utf8_cell* cells, const unsigned char* bytes,
                      int i, int n) {
    unsigned char* const buffer = staging.staging_buffer;
    int staged = staging.staged;
    for (; n - i >= 2; i += 2) {
        const unsigned first = bytes[i] - 0x21u;
        const unsigned second = bytes[i + 1] - 0x21u;
        if (first >= 94 || second >= 94) break;
        const utf8_cell& cell = cells[first * 94 + second];
        if (!cell_has_character(cell)) break;
        // As stage_cell, with the count kept in a register.
        const int length = utf8_length(cell.bytes[0]);
        if (staged + length > staging_limit) {
            staging.staged = staged;
            if (!flush_staged(staging, out)) return -1;
            staged = 0;
        }
        std::memcpy(buffer + staged, cell.bytes, sizeof cell.bytes);
        staged += length;
    }
    staging.staged = staged;
    return i;
}

// The bulk of the text: runs of the invoked set's characters found in its
// table, the codeset's designations between them, and control bytes.
// Returns where something else begins, or -1 when a write failed.
int decode_plain(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop) {
    iso2022_output_state& state = decoder.state;
    shift_state& shift = state.shift;
    if (shift.single_shift != single_shift::none) return i;
    const iso2022_codeset& codeset = decoder.codeset;
    const bool locking = codeset.has_locking_shifts();
    const g_slot invoked = shift.invoked;  // designations do not change it
    staging_area& staging = decoder.staging;
    text_setting setting = setting_for(codeset, active_set(codeset, shift));
    while (i < n) {
        switch (setting.run) {
        case text_run::ascii:
            i = copy_ascii_run(staging, decoder.out, bytes, i, n);
            break;
        case text_run::single_byte:
            i = decode_single_run(staging, decoder.out, setting.cells, bytes, i, n);
            break;
        case text_run::double_byte:
            i = decode_double_run(staging, decoder.out, setting.cells, bytes, i, n);
            break;
        case text_run::no_cells:
            break;
        }
        if (i < 0) return -1;
        if (i == n) break;
        const unsigned char c = bytes[i];
        if (c == stop) break;
        if (c == iso2022::escape) {
            // A whole designation, the commonest ESC in such text, at once.
            if (state.terminal_g0_switched) break;
            const int index = match_designation(codeset, bytes + i, n - i);
            if (index < 0) break;
            const designation& made = designations[index];
            shift.g[static_cast<int>(made.slot)] = made.set;
            if (made.slot == invoked) setting = setting_for(codeset, made.set);
            i += designation_lengths[static_cast<std::size_t>(index)];
            continue;
        }
        // A character the run did not take (not in the table, cut, or
        // invalid), what changes the state, and 8-bit bytes are left to
        // the caller; space, DEL and other control bytes pass as they are.
        if (c >= 0x21 && c <= 0x7E) break;
        if (c >= 0x80) break;
        if (locking && (c == iso2022::shift_out || c == iso2022::shift_in)) break;
        if (invoked == g_slot::g1 && c == line_feed) break;
        if (!stage_byte(staging, decoder.out, c)) return -1;
        ++i;
    }
    return i;
}

// The text step over bytes[i..n). Stops at `stop` and, when
// `escape_stops`, at an ESC that is not the codeset's; returns where it
// stopped, or -1.
int decode_text(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop,
                bool escape_stops) {
    iso2022_output_state& state = decoder.state;
    while (i < n) {
        if (state.scan_step != scan_step::text) {
            if (bytes[i] == stop || (escape_stops && bytes[i] == iso2022::escape)) break;
            if (!decode_held(decoder, bytes[i])) return -1;
            ++i;
            continue;
        }
        i = decode_plain(decoder, bytes, i, n, stop);
        if (i < 0) return -1;
        if (i == n) break;
        const unsigned char c = bytes[i];
        if (c == stop) break;
        const item unit = next_item(decoder.codeset, state.shift, bytes, i, n);
        switch (unit.kind) {
        case item_kind::converted:
            if (unit.designation >= 0 && state.terminal_g0_switched &&
                designations[unit.designation].slot == g_slot::g0) {
                // Text follows: the terminal must be back in ASCII for it.
                if (!emit(decoder, ascii_designation, sizeof ascii_designation)) return -1;
                state.terminal_g0_switched = false;
            }
            if (unit.designation < 0 && !is_locking_shift(decoder.codeset, c) &&
                !emit_character(decoder, state.shift, bytes + i, unit.length))
                return -1;
            apply_item(decoder.codeset, state.shift, bytes, i, unit);
            break;
        case item_kind::passed:
        case item_kind::line_end:
            if (!emit(decoder, &c, 1)) return -1;
            // A line ends the shift: the next line begins in ASCII.
            if (unit.kind == item_kind::line_end) state.shift.invoked = g_slot::g0;
            break;
        case item_kind::invalid:
            if (!emit_replacement(decoder)) return -1;
            break;
        case item_kind::incomplete:
            // An ESC alone goes to the output filter first: it may begin a
            // font selection.
            if (c == iso2022::escape && escape_stops && n - i == 1) return i;
            if (c == iso2022::escape) {
                hold(state, bytes + i, 1, scan_step::escape);
                for (int k = i + 1; k < n; ++k)
                    if (!decode_held(decoder, bytes[k])) return -1;
            } else {
                hold(state, bytes + i, n - i, scan_step::character);
            }
            return n;
        case item_kind::not_codeset:
            if (escape_stops) return i;
            hold(state, bytes + i, 1, scan_step::escape);
            break;
        }
        i += unit.length;
    }
    return i;
}

// ---- Held bytes and the terminal's sequences ---------------------------------

bool pass_held(iso2022_output& decoder) {
    iso2022_output_state& state = decoder.state;
    const int count = state.held_count;
    state.held_count = 0;
    state.scan_step = scan_step::text;
    return emit(decoder, state.held, count);
}

// The held ESC sequence, now known to be the terminal's, passes; `c`, its
// last byte, says what follows.
bool pass_terminal_escape(iso2022_output& decoder) {
    iso2022_output_state& state = decoder.state;
    const unsigned char second = state.held[1];
    const unsigned char last = state.held[state.held_count - 1];
    const int count = state.held_count;
    if (count == 3 && second == '(') state.terminal_g0_switched = last != 'B';
    if (!pass_held(decoder)) return false;
    if (count == 2 && second == '[') {
        state.scan_step = scan_step::control_sequence;
    } else if (count == 2 && (second == ']' || second == 'P' || second == 'X' || second == '^' || second == '_')) {
        state.scan_step = scan_step::control_string;
    } else if (last >= 0x20 && last <= 0x2F) {
        state.scan_step = scan_step::terminal_escape;  // more intermediates, then a final byte
    }
    return true;
}

bool decode_in_escape(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    if (is_control(c) || c >= 0x80) {
        // A control byte abandons the sequence; what was held passes.
        return pass_held(decoder) && decode_output_byte(decoder, c);
    }
    state.held[state.held_count++] = c;
    if (state.held_count == 2) {
        const single_shift single = single_shift_of(state.shift, c);
        if (single != single_shift::none) {
            state.shift.single_shift = single;
            state.scan_step = scan_step::character;
            return true;
        }
    }
    const int index = match_designation(decoder.codeset, state.held, state.held_count);
    if (index == -2 && state.held_count < longest_designation) return true;
    if (index >= 0) {
        const designation& made = designations[index];
        if (made.slot == g_slot::g0 && state.terminal_g0_switched) {
            if (!emit(decoder, ascii_designation, sizeof ascii_designation)) return false;
            state.terminal_g0_switched = false;
        }
        state.shift.g[static_cast<int>(made.slot)] = made.set;
        state.held_count = 0;
        state.scan_step = scan_step::text;
        return true;
    }
    return pass_terminal_escape(decoder);
}

bool decode_in_character(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    const charset set = active_set(decoder.codeset, state.shift);
    const int prefix = state.shift.single_shift == single_shift::none ? 0 : 2;
    if (!is_character_byte(set, c)) {
        // Cut: U+FFFD for what was held, and the byte is taken afresh.
        if (!cut_held_character(decoder)) return false;
        return decode_output_byte(decoder, c);
    }
    state.held[state.held_count++] = c;
    if (state.held_count - prefix < bytes_per_character(set)) return true;
    shift_state start = state.shift;
    start.single_shift = single_shift::none;
    state.shift.single_shift = single_shift::none;
    state.scan_step = scan_step::text;
    const int count = state.held_count;
    state.held_count = 0;
    return emit_character(decoder, start, state.held, count);
}

// One byte while something is held or a terminal's sequence is passing.
bool decode_held(iso2022_output& decoder, unsigned char c) {
    iso2022_output_state& state = decoder.state;
    switch (state.scan_step) {
    case scan_step::text:
        return decode_text(decoder, &c, 0, 1, -1, false) >= 0;
    case scan_step::character:
        return decode_in_character(decoder, c);
    case scan_step::escape:
        return decode_in_escape(decoder, c);
    case scan_step::terminal_escape:
        if (c >= 0x20 && c <= 0x7E) {
            if (c >= 0x30) state.scan_step = scan_step::text;
            return emit(decoder, &c, 1);
        }
        state.scan_step = scan_step::text;
        return decode_output_byte(decoder, c);
    case scan_step::control_sequence:
        if (c == iso2022::escape || c >= delete_byte) {
            state.scan_step = scan_step::text;
            return decode_output_byte(decoder, c);
        }
        // Control bytes inside act at once; a byte from 0x40 on ends it.
        if (c >= 0x40) state.scan_step = scan_step::text;
        return emit(decoder, &c, 1);
    case scan_step::control_string:
        if (c == iso2022::escape) {
            state.scan_step = scan_step::control_string_escape;
            return true;
        }
        if (c == bell_byte) state.scan_step = scan_step::text;
        return emit(decoder, &c, 1);
    case scan_step::control_string_escape:
        if (c == '\\') {
            const unsigned char terminator[2] = {iso2022::escape, '\\'};
            state.scan_step = scan_step::text;
            return emit(decoder, terminator, 2);
        }
        // ESC ends the string without ST and begins a sequence of its own.
        hold(state, &iso2022::escape, 1, scan_step::escape);
        return decode_in_escape(decoder, c);
    }
    return true;
}

}  // namespace

bool holding_character(const iso2022_output_state& state) { return state.scan_step == scan_step::character; }

bool decode_output_byte(iso2022_output& decoder, unsigned char c) { return decode_held(decoder, c); }

int decode_output_run(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop) {
    if (stop >= 0x20 && stop <= delete_byte) {
        // A printable off byte acts wherever it falls, inside a character
        // or a designation too, as it does when a read ends just before
        // it: the text ends there.
        const void* found = std::memchr(bytes + i, stop, static_cast<std::size_t>(n - i));
        if (found) n = static_cast<int>(static_cast<const unsigned char*>(found) - bytes);
    }
    return decode_text(decoder, bytes, i, n, stop, true);
}

bool cut_held_character(iso2022_output& decoder) {
    iso2022_output_state& state = decoder.state;
    if (state.scan_step != scan_step::character) return true;
    state.scan_step = scan_step::text;
    state.held_count = 0;
    state.shift.single_shift = single_shift::none;
    return emit_replacement(decoder);
}

bool finish_iso2022_output(iso2022_output& decoder) {
    iso2022_output_state& state = decoder.state;
    switch (state.scan_step) {
    case scan_step::character:
        return cut_held_character(decoder);
    case scan_step::escape:
        return pass_held(decoder);
    case scan_step::control_string_escape:
        state.scan_step = scan_step::text;
        return emit(decoder, &iso2022::escape, 1);
    case scan_step::text:
    case scan_step::terminal_escape:
    case scan_step::control_sequence:
    case scan_step::control_string:
        state.scan_step = scan_step::text;
        return true;
    }
    return true;
}

}  // namespace ttyxlat
