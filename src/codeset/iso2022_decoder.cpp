#include "codeset/iso2022_decoder.h"

#include <cerrno>
#include <cstring>

namespace ttyxlat {

namespace {

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char bell = 0x07;
constexpr unsigned char delete_byte = 0x7F;
constexpr unsigned char replacement_character[3] = {0xEF, 0xBF, 0xBD};
constexpr unsigned char ascii_designation[3] = {iso2022::escape, '(', 'B'};

bool is_control(unsigned char c) { return c < 0x20 || c == delete_byte; }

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
    converted,     // a character, a designation, a locking shift, or a byte
                   // iconv passes as itself: goes to iconv with its neighbours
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
        if (index >= 0)
            return {item_kind::converted, static_cast<int>(std::strlen(designations[index].bytes)), index};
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
    if (shift.invoked == g_slot::g1) return {c == line_feed ? item_kind::line_end : item_kind::passed, 1};
    // iconv passes control bytes and space as themselves while G0 is
    // invoked, all but DEL in every codeset of the family.
    return {c == delete_byte ? item_kind::passed : item_kind::converted, 1};
}

// The state after a converted item.
void apply_item(const iso2022_codeset& codeset, shift_state& shift, const unsigned char* bytes, int i,
                const item& unit) {
    if (unit.designation >= 0) {
        const designation& made = designations[unit.designation];
        shift.g[static_cast<int>(made.slot)] = made.set;
        return;
    }
    if (codeset.has_locking_shifts() && unit.length == 1) {
        if (bytes[i] == iso2022::shift_out) shift.invoked = g_slot::g1;
        if (bytes[i] == iso2022::shift_in) shift.invoked = g_slot::g0;
    }
}

// ---- Emitting ---------------------------------------------------------------

bool emit(iso2022_output& decoder, const unsigned char* bytes, int k) {
    staging_area& staging = decoder.staging;
    if (staging.staged + k > staging_limit && staging.staged > 0 && !flush_staged(staging, decoder.out))
        return false;
    std::memcpy(staging.staging_buffer + staging.staged, bytes, static_cast<std::size_t>(k));
    staging.staged += k;
    return true;
}

bool emit_replacement(iso2022_output& decoder) {
    return emit(decoder, replacement_character, sizeof replacement_character);
}

// ---- Driving iconv ------------------------------------------------------------

// The descriptor's state follows the bytes it was given. It is set up again
// from the decoder's state when another decoder used it last or when the
// decoder changed state without it (a designation held across reads, an
// error, a line end).
struct descriptor_owner {
    const iso2022_output_state* state = nullptr;
    bool in_step = false;
};

descriptor_owner& owner_of(const iso2022_codeset& codeset) {
    // One codeset per process in the program; tests may build several, and
    // a mismatch only costs a reset.
    static descriptor_owner owner;
    static const iso2022_codeset* owned = nullptr;
    if (owned != &codeset) {
        owned = &codeset;
        owner = descriptor_owner{};
    }
    return owner;
}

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
        for (int i = 0; i < designation_count; ++i) {
            if (codeset.defines(i) && designations[i].slot == slot && designations[i].set == set) {
                feed(descriptor, designations[i].bytes, std::strlen(designations[i].bytes));
                break;
            }
        }
    }
    if (shift.invoked == g_slot::g1) {
        const char shift_out = static_cast<char>(iso2022::shift_out);
        feed(descriptor, &shift_out, 1);
    }
}

// The unit at `at` of bytes that began in state `state` was refused:
// `state` becomes the state after it, and the result is its length.
int skip_refused_unit(const iso2022_codeset& codeset, shift_state& state, const unsigned char* bytes, int at,
                      int n, bool& was_designation) {
    int i = 0;
    while (i < at) {
        const item unit = next_item(codeset, state, bytes, i, n);
        apply_item(codeset, state, bytes, i, unit);
        i += unit.length;
    }
    const item failed = next_item(codeset, state, bytes, i, n);
    // A designation iconv refuses after all still changes the state.
    apply_item(codeset, state, bytes, i, failed);
    was_designation = failed.designation >= 0;
    const int skipped = failed.length > 0 ? failed.length : 1;
    return i - at + (skipped < n - i ? skipped : n - i);
}

// Converts whole units (characters, designations, shifts) that begin in
// state `start` straight into the staging buffer. What iconv refuses is
// U+FFFD, and conversion goes on after it.
bool convert_bytes(iso2022_output& decoder, shift_state start, const unsigned char* bytes, int n) {
    descriptor_owner& owner = owner_of(decoder.codeset);
    iconv_t descriptor = decoder.codeset.codeset_to_utf8();
    staging_area& staging = decoder.staging;
    while (n > 0) {
        if (owner.state != &decoder.state || !owner.in_step) {
            set_up_descriptor(decoder.codeset, start);
            owner.state = &decoder.state;
            owner.in_step = true;
        }
        char* input_at = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
        std::size_t input_left = static_cast<std::size_t>(n);
        std::size_t result;
        int error;
        for (;;) {
            char* output_at = reinterpret_cast<char*>(staging.staging_buffer + staging.staged);
            std::size_t output_left = static_cast<std::size_t>(staging_limit - staging.staged);
            result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
            error = errno;
            staging.staged = staging_limit - static_cast<int>(output_left);
            if (result != static_cast<std::size_t>(-1) || error != E2BIG) break;
            if (!flush_staged(staging, decoder.out)) return false;
        }
        if (result != static_cast<std::size_t>(-1)) return true;
        const int at = n - static_cast<int>(input_left);
        bool was_designation = false;
        const int past = at + skip_refused_unit(decoder.codeset, start, bytes, at, n, was_designation);
        owner.in_step = false;
        if (!was_designation && !emit_replacement(decoder)) return false;
        bytes += past;
        n -= past;
    }
    return true;
}

// ---- The text step --------------------------------------------------------------

void hold(iso2022_output_state& state, const unsigned char* bytes, int count, scan_step step) {
    std::memcpy(state.held, bytes, static_cast<std::size_t>(count));
    state.held_count = count;
    state.scan_step = step;
}

// Converted items gather in a segment, given to iconv in one call when
// something else must be written, or at the end of the run.
struct segment {
    int begin;
    shift_state start;
};

bool close_segment(iso2022_output& decoder, segment& open, const unsigned char* bytes, int end) {
    const bool converted = convert_bytes(decoder, open.start, bytes + open.begin, end - open.begin);
    open.begin = end;
    open.start = decoder.state.shift;
    return converted;
}

bool decode_held(iso2022_output& decoder, unsigned char c);

// The text step over bytes[i..n): converted items are gathered, the rest is
// written as it comes. Stops at `stop` and, when `escape_stops`, at an ESC
// that is not the codeset's; returns where it stopped, or -1.
int decode_text(iso2022_output& decoder, const unsigned char* bytes, int i, int n, int stop,
                bool escape_stops) {
    iso2022_output_state& state = decoder.state;
    segment open{i, state.shift};
    while (i < n) {
        if (state.scan_step != scan_step::text) {
            if (!close_segment(decoder, open, bytes, i)) return -1;
            if (bytes[i] == stop || (escape_stops && bytes[i] == iso2022::escape)) break;
            if (!decode_held(decoder, bytes[i])) return -1;
            open.begin = ++i;
            open.start = state.shift;
            continue;
        }
        const unsigned char c = bytes[i];
        if (c == stop) break;
        const item unit = next_item(decoder.codeset, state.shift, bytes, i, n);
        switch (unit.kind) {
        case item_kind::converted:
            if (unit.designation >= 0 && state.terminal_g0_switched &&
                designations[unit.designation].slot == g_slot::g0) {
                // Text follows: the terminal must be back in ASCII for it.
                if (!close_segment(decoder, open, bytes, i) ||
                    !emit(decoder, ascii_designation, sizeof ascii_designation))
                    return -1;
                state.terminal_g0_switched = false;
            }
            if (unit.designation >= 0 && designations[unit.designation].slot == g_slot::g1 &&
                state.shift.invoked == g_slot::g1) {
                // glibc's decoders refuse a new G1 while G1 is invoked (their
                // encoders write it): the descriptor gets the designation
                // before SO instead, when it is set up for the next bytes.
                if (!close_segment(decoder, open, bytes, i)) return -1;
                apply_item(decoder.codeset, state.shift, bytes, i, unit);
                owner_of(decoder.codeset).in_step = false;
                break;
            }
            apply_item(decoder.codeset, state.shift, bytes, i, unit);
            i += unit.length;
            continue;
        case item_kind::passed:
        case item_kind::line_end:
            if (!close_segment(decoder, open, bytes, i) || !emit(decoder, &c, 1)) return -1;
            if (unit.kind == item_kind::line_end) {
                // A line ends the shift: the next line begins in ASCII.
                state.shift.invoked = g_slot::g0;
                owner_of(decoder.codeset).in_step = false;
            }
            break;
        case item_kind::invalid:
            if (!close_segment(decoder, open, bytes, i) || !emit_replacement(decoder)) return -1;
            break;
        case item_kind::incomplete:
            if (!close_segment(decoder, open, bytes, i)) return -1;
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
            if (!close_segment(decoder, open, bytes, i)) return -1;
            if (escape_stops) return i;
            hold(state, bytes + i, 1, scan_step::escape);
            break;
        }
        i += unit.length;
        open.begin = i;
        open.start = state.shift;
    }
    if (!close_segment(decoder, open, bytes, i)) return -1;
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
        owner_of(decoder.codeset).in_step = false;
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
    unsigned char whole[iso2022_output_state::held_room];
    std::memcpy(whole, state.held, static_cast<std::size_t>(count));
    return convert_bytes(decoder, start, whole, count);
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
        if (c == bell) state.scan_step = scan_step::text;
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
