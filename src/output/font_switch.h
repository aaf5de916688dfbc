// The SGR font selections that switch translation: ESC [ 10 m (the primary
// font: on) and ESC [ 11 m or ESC [ 12 m (the first and second alternative
// fonts: off), read from the events of the sequence lexer. Within one
// sequence the last parameter that is 10, 11 or 12 decides; the parameters
// of an extended colour (38, 48, 58 with their form and values) select no
// font whatever their value.
#pragma once

#include "sequence/sequence_lexer.h"

namespace ttyxlat {

enum class font_selected : unsigned char { none, primary, alternative };

struct font_switch {
    font_selected seen = font_selected::none;  // the last font parameter so far
    // Parameters still to come that belong to an extended colour, or
    // colour_form_next while the next one says the colour's form.
    int colour_parameters = 0;
};

// Follows one event of the lexer that reads the filter's bytes. The font a
// finished SGR sequence selects, or none.
font_selected follow_font_switch(font_switch& font, const sequence_lexer& lexer, lexer_event event);

}  // namespace ttyxlat
