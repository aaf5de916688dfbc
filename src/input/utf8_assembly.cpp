#include "input/utf8_assembly.h"

namespace ttyxlat {

namespace {

struct lead_byte {
    int length;  // 0: the byte begins no character
    unsigned char next_low;
    unsigned char next_high;
};

// The well-formed sequences of the Unicode standard (table 3-7).
lead_byte classify_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // ASCII, a continuation byte, C0, C1, F5..FF
}

void begin_character(utf8_assembly_state& state, unsigned char b, const lead_byte& lead) {
    state.step = utf8_assembly_step::in_character;
    state.character.bytes[0] = b;
    state.character.length = 1;
    state.expected_length = lead.length;
    state.next_low = lead.next_low;
    state.next_high = lead.next_high;
}

void end_character(utf8_assembly_state& state) {
    state.step = utf8_assembly_step::between_characters;
    state.next_low = 0x80;
    state.next_high = 0xBF;
}

}  // namespace

utf8_assembly_result assemble_utf8(utf8_assembly_state& state, unsigned char b, bool kept_out) {
    switch (state.step) {
    case utf8_assembly_step::in_character:
        if (!kept_out && b >= state.next_low && b <= state.next_high) {
            state.character.bytes[state.character.length++] = b;
            state.next_low = 0x80;
            state.next_high = 0xBF;
            if (state.character.length < state.expected_length) return utf8_assembly_result::held;
            end_character(state);
            return utf8_assembly_result::character_complete;
        }
        // Not valid UTF-8: what was gathered is dropped without a word, and
        // the byte that broke it counts as typed on its own.
        end_character(state);
        [[fallthrough]];
    case utf8_assembly_step::between_characters:
        if (b < 0x80 || kept_out) return utf8_assembly_result::single_byte;
        const lead_byte lead = classify_lead(b);
        if (lead.length == 0) return utf8_assembly_result::single_byte;
        begin_character(state, b, lead);
        return utf8_assembly_result::held;
    }
    return utf8_assembly_result::single_byte;
}

}  // namespace ttyxlat
