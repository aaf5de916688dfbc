#include "input/mouse_report.h"

namespace ttyxlat {

namespace {

// After a byte that does not go on with ESC [ M: an ESC may begin a new one.
mouse_report_step restart(unsigned char b) {
    return b == escape_byte ? mouse_report_step::after_escape : mouse_report_step::idle;
}
}  // namespace

bool step_mouse_report(mouse_report_state& state, unsigned char b) {
    switch (state.step) {
    case mouse_report_step::idle:
        state.step = restart(b);
        return false;
    case mouse_report_step::after_escape:
        state.step = b == '[' ? mouse_report_step::after_bracket : restart(b);
        return false;
    case mouse_report_step::after_bracket:
        if (b == 'M') {
            state.step = mouse_report_step::in_report;
            state.report_bytes_left = mouse_report_bytes;
        } else {
            state.step = restart(b);
        }
        return false;
    case mouse_report_step::in_report:
        if (--state.report_bytes_left == 0) state.step = mouse_report_step::idle;
        return true;
    }
    return false;
}

}  // namespace ttyxlat
