#include "codeset/stream_decoder.h"

#include <cstring>

#include "codeset/multibyte_composition.h"

namespace ttyxlat {

namespace {

// Whole UTF-8 characters and bytes below 0x80: in the terminal's bytes
// where the cells were composed.
bool emit(stream_decoder& converter, const unsigned char* bytes, int k) {
    if (converter.terminal) return converter.terminal->stage_utf8(converter.staging, converter.out, bytes, k);
    return stage_bytes(converter.staging, converter.out, bytes, k);
}

bool emit_replacement(stream_decoder& converter) {
    if (!converter.show_invalid) return true;
    return emit(converter, replacement_character, sizeof replacement_character);
}

// A lone byte of kind character.
bool emit_lone(stream_decoder& converter, unsigned char c) {
    const utf8_cell& cell = converter.codeset.lone(c);
    if (converter.terminal)
        return converter.terminal->stage_cell(converter.staging, converter.out, converter.terminal->lone(c), cell);
    return stage_bytes(converter.staging, converter.out, cell.bytes, utf8_length(cell.bytes[0]));
}

// A pair whose cell holds a character.
bool emit_pair(stream_decoder& converter, unsigned char lead, unsigned char trail, const utf8_cell& cell) {
    if (converter.terminal)
        return converter.terminal->stage_cell(converter.staging, converter.out,
                                              converter.terminal->pair(lead, trail), cell);
    return stage_bytes(converter.staging, converter.out, cell.bytes, utf8_length(cell.bytes[0]));
}

void forget_held(stream_decoder_state& state) {
    state.decode_state = decode_state::outside;
    state.unfinished_count = 0;
}

bool feed(stream_decoder& converter, unsigned char c);

// Gives the bytes after the first of an invalid sequence another chance,
// each from outside any character.
bool resume_after_first(stream_decoder& converter) {
    stream_decoder_state& state = converter.state;
    unsigned char rest[stream_decoder_state::unfinished_room];
    const int count = state.unfinished_count - 1;
    std::memcpy(rest, state.unfinished + 1, static_cast<std::size_t>(count));
    forget_held(state);
    for (int i = 0; i < count; ++i)
        if (!feed(converter, rest[i])) return false;
    return true;
}

// The unfinished bytes to iconv, from a reset state: a whole character is
// written out, an incomplete one waits, an invalid one is U+FFFD and the
// bytes after its first are fed again.
bool convert_held(stream_decoder& converter) {
    stream_decoder_state& state = converter.state;
    const std::size_t held = static_cast<std::size_t>(state.unfinished_count);
    unsigned char output[64];
    const conversion_result done =
        converter.codeset.codeset_to_utf8().convert_whole(state.unfinished, held, output, sizeof output);
    if (done.stop == conversion_stop::incomplete_input && done.taken == 0 &&
        state.unfinished_count < stream_decoder_state::unfinished_room)
        return true;  // incomplete: wait for the next byte
    if (done.made > 0 && !emit(converter, output, static_cast<int>(done.made))) return false;
    if (done.taken == held) {
        forget_held(state);
        // A character that converts to nothing still leaves a trace.
        return done.made > 0 || emit_replacement(converter);
    }
    // Refused: U+FFFD for the first byte not taken, then resume after it.
    if (done.taken > 0) {
        std::memmove(state.unfinished, state.unfinished + done.taken, held - done.taken);
        state.unfinished_count = static_cast<int>(held - done.taken);
    }
    if (!emit_replacement(converter)) return false;
    return resume_after_first(converter);
}

bool hold_and_convert(stream_decoder& converter, unsigned char c) {
    stream_decoder_state& state = converter.state;
    state.unfinished[state.unfinished_count++] = c;
    state.decode_state = decode_state::long_held;
    return convert_held(converter);
}

bool feed_outside(stream_decoder& converter, unsigned char c) {
    if (c < 0x80) return emit(converter, &c, 1);
    switch (converter.codeset.kind(c)) {
    case lone_byte::character:
        return emit_lone(converter, c);
    case lone_byte::lead:
        converter.state.unfinished[0] = c;
        converter.state.unfinished_count = 1;
        converter.state.decode_state = decode_state::lead_held;
        return true;
    case lone_byte::several:
        return hold_and_convert(converter, c);
    case lone_byte::invalid:
    case lone_byte::nothing:
        break;
    }
    return emit_replacement(converter);
}

bool feed(stream_decoder& converter, unsigned char c) {
    stream_decoder_state& state = converter.state;
    if (state.decode_state != decode_state::outside && is_control(c)) {
        // A control byte cuts the character: it may be a program's reset.
        if (!cut_character(converter)) return false;
        return emit(converter, &c, 1);
    }
    switch (state.decode_state) {
    case decode_state::outside:
        return feed_outside(converter, c);
    case decode_state::lead_held: {
        const unsigned char lead = state.unfinished[0];
        const utf8_cell& cell = converter.codeset.pair(lead, c);
        if (cell.bytes[0] == cell_longer) return hold_and_convert(converter, c);
        forget_held(state);
        if (cell.bytes[0] != cell_invalid) return emit_pair(converter, lead, c, cell);
        // Not a pair: U+FFFD for the lead; the trail may begin something.
        if (!emit_replacement(converter)) return false;
        return feed_outside(converter, c);
    }
    case decode_state::long_held:
        return hold_and_convert(converter, c);
    }
    return true;
}

}  // namespace

bool holding_character(const stream_decoder_state& state) {
    return state.decode_state != decode_state::outside;
}

bool decode_stream_byte(stream_decoder& converter, unsigned char c) { return feed(converter, c); }

bool cut_character(stream_decoder& converter) {
    // U+FFFD for the first byte unfinished; the others may stand alone (iconv can
    // wait for a fourth byte without looking at the third), so they are fed
    // again, and anything they begin is cut in turn.
    while (holding_character(converter.state)) {
        if (!emit_replacement(converter) || !resume_after_first(converter)) return false;
    }
    return true;
}

namespace {

// The tables of the inline loop below: the cells' UTF-8 as the decoder
// writes it, or their bytes in the terminal's codeset.
struct utf8_cells {
    const multibyte_codeset& codeset;
    bool holds_character(const utf8_cell& cell) const { return cell_has_character(cell); }
    const utf8_cell& pair(unsigned char lead, unsigned char trail) const { return codeset.pair(lead, trail); }
    bool stage(staging_area& staging, output_sink& out, const utf8_cell& cell) const {
        return stage_cell(staging, out, cell);
    }
};

struct terminal_cells {
    const multibyte_composition& composition;
    bool holds_character(const composed_cell& cell) const { return cell.length != composed_cell_elsewhere; }
    const composed_cell& pair(unsigned char lead, unsigned char trail) const {
        return composition.pair(lead, trail);
    }
    bool stage(staging_area& staging, output_sink& out, const composed_cell& cell) const {
        return stage_composed_cell(staging, out, cell);
    }
};

// One loop for both, so that neither pays a branch per byte for the other;
// whatever the tables do not hold inline goes to feed, which writes the
// same in both.
template <typename Cells>
int decode_run(stream_decoder& converter, const Cells cells, const unsigned char* bytes, int i, int n) {
    stream_decoder_state& state = converter.state;
    for (; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == escape_byte) break;
        // The common cases inline: a byte outside any character, and the
        // trail of a double-byte character found in its lead's row.
        if (state.decode_state == decode_state::outside) {
            if (c < 0x80) {
                if (!stage_byte(converter.staging, converter.out, c)) return -1;
                continue;
            }
            if (converter.codeset.kind(c) == lone_byte::lead) {
                // Lead and trail in the same read: looked up at once.
                if (i + 1 < n && !is_control(bytes[i + 1])) {
                    const auto& cell = cells.pair(c, bytes[i + 1]);
                    if (cells.holds_character(cell)) {
                        if (!cells.stage(converter.staging, converter.out, cell)) return -1;
                        ++i;
                        continue;
                    }
                }
                state.unfinished[0] = c;
                state.unfinished_count = 1;
                state.decode_state = decode_state::lead_held;
                continue;
            }
        }
        if (state.decode_state == decode_state::lead_held && !is_control(c)) {
            const auto& cell = cells.pair(state.unfinished[0], c);
            if (cells.holds_character(cell)) {
                if (!cells.stage(converter.staging, converter.out, cell)) return -1;
                state.decode_state = decode_state::outside;
                state.unfinished_count = 0;
                continue;
            }
        }
        if (!feed(converter, c)) return -1;
    }
    return i;
}

}  // namespace

int decode_stream_run(stream_decoder& converter, const unsigned char* bytes, int i, int n) {
    if (converter.terminal) return decode_run(converter, terminal_cells{*converter.terminal}, bytes, i, n);
    return decode_run(converter, utf8_cells{converter.codeset}, bytes, i, n);
}

}  // namespace ttyxlat
