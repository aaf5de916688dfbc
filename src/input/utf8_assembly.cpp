#include "input/utf8_assembly.h"

#include "bytes/utf8.h"

namespace ttyxlat {

namespace {

void begin_character(utf8_assembly_state& state, unsigned char b, const utf8_lead& lead) {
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
            if (state.character.length < state.expected_length) return utf8_assembly_result::incomplete;
            end_character(state);
            return utf8_assembly_result::character_complete;
        }
        // Not valid UTF-8: what was gathered is dropped without a word, and
        // the byte that broke it counts as typed on its own.
        end_character(state);
        [[fallthrough]];
    case utf8_assembly_step::between_characters:
        if (b < 0x80 || kept_out) return utf8_assembly_result::single_byte;
        const utf8_lead lead = classify_utf8_lead(b);
        if (lead.length == 0) return utf8_assembly_result::single_byte;
        begin_character(state, b, lead);
        return utf8_assembly_result::incomplete;
    }
    return utf8_assembly_result::single_byte;
}

}  // namespace ttyxlat
