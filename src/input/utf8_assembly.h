// Typed bytes gathered into UTF-8 characters (under -u), so that a
// character is translated, or refused, as a whole and none of its bytes
// reaches the shell on its own. The state carries across reads.
#pragma once

#include "bytes/typed_character.h"

namespace ttyxlat {

enum class utf8_assembly_step {
    between_characters,
    in_character,  // a lead byte and perhaps some continuation bytes seen
};

struct utf8_assembly_state {
    utf8_assembly_step step = utf8_assembly_step::between_characters;
    typed_character character;  // the bytes so far
    int expected_length = 0;
    // The range the next continuation byte must fall in: narrower than
    // 0x80..0xBF after E0, ED, F0 and F4, which rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    unsigned char next_low = 0x80;
    unsigned char next_high = 0xBF;
};

enum class utf8_assembly_result {
    single_byte,         // the byte goes on alone: below 0x80, kept out of
                         // assembly, or one that cannot begin a character
    incomplete,          // the byte is part of a character not yet complete
    character_complete,  // state.character holds a whole character
};

// Takes one typed byte. `kept_out` marks a byte that is never part of a
// character (a map file maps it): it ends a character under way and goes on
// alone. A byte that cannot continue the character under way ends it: the
// incomplete character is dropped and the byte is taken afresh, so it may
// go on alone or begin the next character.
utf8_assembly_result assemble_utf8(utf8_assembly_state& state, unsigned char b, bool kept_out);

}  // namespace ttyxlat
