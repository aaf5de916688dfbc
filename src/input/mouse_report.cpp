/*
 * Lexes typed bytes until ESC [ M is dispatched, then counts off the report bytes.
 */
#include "input/mouse_report.h"

namespace ttyxlat {

bool step_mouse_report(mouse_report_state& state, unsigned char b) {
    // Report bytes bypass the lexer, so none can begin a sequence.
    if (state.report_bytes_left > 0) {
        --state.report_bytes_left;
        return true;
    }
    const sequence_lexer& lexer = state.sequences;
    if (lex_byte(state.sequences, b) == lexer_event::csi_dispatch && lexer.final_byte == 'M' &&
        !lexer.parameter_bytes && !has_intermediates(lexer))
        state.report_bytes_left = mouse_report_bytes;
    return false;
}

}  // namespace ttyxlat
