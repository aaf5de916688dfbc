// Typed bytes gathered into UTF-8 characters (under -u), so that a
// character is translated, or refused, as a whole and none of its bytes
// reaches the shell on its own. The state carries across reads.
#pragma once

#include "bytes/typed_character.h"
#include "bytes/utf8.h"

namespace ttyxlat {

enum class utf8_assembly_step {
    between_characters,
    in_character,  // a lead byte and perhaps some continuation bytes seen
};

struct utf8_assembly_state {
    utf8_assembly_step step = utf8_assembly_step::between_characters;
    utf8_gathering gathering;   // the character under way (bytes/utf8.h)
    typed_character character;  // the character last completed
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
