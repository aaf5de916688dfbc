#include "codeset/stream_decoder.h"

#include <cstring>

namespace ttyxlat {

namespace {

bool emit(stream_decoder& converter, const unsigned char* bytes, int k) {
    return stage_bytes(converter.staging, converter.out, bytes, k);
}

bool emit_replacement(stream_decoder& converter) {
    if (!converter.show_invalid) return true;
    return emit(converter, replacement_character, sizeof replacement_character);
}

bool emit_cell(stream_decoder& converter, const utf8_cell& cell) {
    return emit(converter, cell.bytes, utf8_length(cell.bytes[0]));
}

// The same in the inline loop.
bool emit_whole_cell(stream_decoder& converter, const utf8_cell& cell) {
    return stage_cell(converter.staging, converter.out, cell);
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
        return emit_cell(converter, converter.codeset.lone(c));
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
        const utf8_cell& cell = converter.codeset.pair(state.unfinished[0], c);
        if (cell.bytes[0] == cell_longer) return hold_and_convert(converter, c);
        forget_held(state);
        if (cell.bytes[0] != cell_invalid) return emit_cell(converter, cell);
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

int decode_stream_run(stream_decoder& converter, const unsigned char* bytes, int i, int n) {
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
                    const utf8_cell& cell = converter.codeset.pair(c, bytes[i + 1]);
                    if (cell_has_character(cell)) {
                        if (!emit_whole_cell(converter, cell)) return -1;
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
            const utf8_cell& cell = converter.codeset.pair(state.unfinished[0], c);
            if (cell_has_character(cell)) {
                if (!emit_whole_cell(converter, cell)) return -1;
                state.decode_state = decode_state::outside;
                state.unfinished_count = 0;
                continue;
            }
        }
        if (!feed(converter, c)) return -1;
    }
    return i;
}

}  // namespace ttyxlat
