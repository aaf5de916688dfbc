/*
 * Keeps a two-step state across calls: a lead byte opens a character, later bytes fill it, and the
 * whole is copied to state.character before the gathering is emptied. A byte that breaks a
 * character is judged again within the same call.
 */
#include "input/utf8_assembly.h"

namespace ttyxlat {

utf8_assembly_result assemble_utf8(utf8_assembly_state& state, unsigned char b, bool kept_out) {
    switch (state.step) {
    case utf8_assembly_step::in_character:
        // kept_out is tested first, so such a byte is not added to the gathering.
        if (!kept_out && gather_utf8_byte(state.gathering, b)) {
            if (!utf8_gathered_whole(state.gathering)) return utf8_assembly_result::incomplete;
            state.step = utf8_assembly_step::between_characters;
            state.character.length = state.gathering.count;
            for (int i = 0; i < state.gathering.count; ++i) state.character.bytes[i] = state.gathering.bytes[i];
            state.gathering.count = 0;
            return utf8_assembly_result::character_complete;
        }
        // Not valid UTF-8: what was gathered is dropped without a word, and
        // the byte that broke it counts as typed on its own.
        state.step = utf8_assembly_step::between_characters;
        // After C3, an "A" drops the C3 and comes back as single_byte; a D0 instead begins a new
        // character.
        state.gathering.count = 0;
        [[fallthrough]];
    case utf8_assembly_step::between_characters:
        if (b < 0x80 || kept_out) return utf8_assembly_result::single_byte;
        const utf8_lead lead = classify_utf8_lead(b);
        if (lead.length == 0) return utf8_assembly_result::single_byte;
        begin_utf8_character(state.gathering, b, lead);
        state.step = utf8_assembly_step::in_character;
        return utf8_assembly_result::incomplete;
    }
    return utf8_assembly_result::single_byte;
}

}  // namespace ttyxlat
