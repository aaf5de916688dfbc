#include "output/font_switch.h"

namespace ttyxlat {

namespace {

constexpr int colour_form_next = -1;

bool is_extended_colour(int value) { return value == 38 || value == 48 || value == 58; }

// The colour parameters that follow the form: one index after 5, red, green
// and blue after 2; 0 for any other form.
int colour_parameters_after_form(int value) {
    if (value == 5) return 1;
    if (value == 2) return 3;
    return 0;
}

// What a finished parameter says about the font, keeping count of the
// parameters of an extended colour, which never select one.
font_selected finished_parameter(font_switch& font, int value) {
    if (font.colour_parameters == colour_form_next) {
        font.colour_parameters = colour_parameters_after_form(value);
        if (font.colour_parameters > 0) return font_selected::none;
        // No colour form after all: the parameter counts as it is.
    } else if (font.colour_parameters > 0) {
        --font.colour_parameters;
        return font_selected::none;
    }
    if (is_extended_colour(value)) {
        font.colour_parameters = colour_form_next;
        return font_selected::none;
    }
    if (value == 10) return font_selected::primary;
    if (value == 11 || value == 12) return font_selected::alternative;
    return font_selected::none;
}

bool is_sgr(const sequence_lexer& lexer) {
    return lexer.final_byte == 'm' && lexer.private_marker == 0 && !has_intermediates(lexer);
}

}  // namespace

font_selected follow_font_switch(font_switch& font, const sequence_lexer& lexer, lexer_event event) {
    switch (event) {
    case lexer_event::csi_start:
        font = font_switch{};
        return font_selected::none;
    case lexer_event::csi_parameter: {
        const font_selected selected = finished_parameter(font, lexer.parameter);
        if (selected != font_selected::none) font.seen = selected;
        return font_selected::none;
    }
    case lexer_event::csi_dispatch: {
        if (!is_sgr(lexer)) return font_selected::none;
        const font_selected last = finished_parameter(font, lexer.parameter);
        return last != font_selected::none ? last : font.seen;
    }
    case lexer_event::none:
    case lexer_event::control:
    case lexer_event::escape_dispatch:
    case lexer_event::string_end:
    case lexer_event::cancelled:
        break;
    }
    return font_selected::none;
}

}  // namespace ttyxlat
