/*
 * Advances the state machine by one byte and reports what that byte did. lex_other_byte picks the
 * handler from the state: inside ESC or CSI the bytes common to both are tried first, then
 * after_escape or in_csi, while strings go to in_string alone. What the handlers gather stays in
 * the lexer after a dispatch and is emptied only when the next ESC arrives. The CSI parameter
 * rules here are the ones lex_byte also applies inline, so a change to either must be made in
 * both.
 */
#include "sequence/sequence_lexer.h"

#include <cstring>

namespace ttyxlat {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char bell = 0x07;
constexpr unsigned char cancel = 0x18;      // CAN
constexpr unsigned char substitute = 0x1A;  // SUB
constexpr unsigned char delete_byte = 0x7F;

bool is_c0(unsigned char c) { return c < 0x20; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool is_private_marker(unsigned char c) { return c >= 0x3C && c <= 0x3F; }
// The final bytes of a CSI only: after a plain ESC the finals begin at 0x30, which is why
// after_escape does not ask this.
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The first bytes after ESC that open a string: DCS, SOS, OSC, PM, APC.
bool opens_string(unsigned char c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }

// The old bytes in `intermediates` stay; a count of 0 is what marks them as stale.
void clear_sequence(sequence_lexer& lexer) {
    lexer.parameter = 0;
    lexer.reading = 0;
    lexer.private_marker = 0;
    lexer.parameter_bytes = false;
    lexer.intermediate_count = 0;
    lexer.final_byte = 0;
}

void collect_intermediate(sequence_lexer& lexer, unsigned char c) {
    // A third intermediate is counted but not stored, so a consumer can tell it from a sequence of
    // two. Stopping at 255 keeps the count from wrapping to 0, which has_intermediates would read
    // as none.
    if (lexer.intermediate_count < 2) lexer.intermediates[lexer.intermediate_count] = c;
    if (lexer.intermediate_count < 255) ++lexer.intermediate_count;
}

void add_digit(sequence_lexer& lexer, unsigned char c) {
    // Clamping at each digit keeps the product small: 99999 followed by '9' gives 999999, which is
    // stored as 99999 again.
    const int value = lexer.reading * 10 + (c - '0');
    lexer.reading = value > sequence_lexer::largest_parameter ? sequence_lexer::largest_parameter : value;
}

lexer_event begin_escape(sequence_lexer& lexer) {
    clear_sequence(lexer);
    lexer.state = lexer_state::escape;
    return lexer_event::none;
}

// The bytes every state inside ESC or CSI treats alike: CAN and SUB cancel,
// ESC restarts, other C0 controls act, DEL is nothing, a byte of 0x80 or
// above cancels and is text. True when `c` was one of them.
bool common_to_sequences(sequence_lexer& lexer, unsigned char c, lexer_event& event) {
    if (c >= 0x20 && c < delete_byte) return false;  // most bytes of a sequence
    if (c == cancel || c == substitute) {
        lexer.state = lexer_state::ground;
        event = lexer_event::cancelled;
        return true;
    }
    if (c == escape) {
        event = begin_escape(lexer);
        return true;
    }
    // CAN, SUB and ESC are below 0x20 too, so they must be tested before this. The state is left
    // alone: ESC [ 3 LF 1 m reports the LF and still ends with parameter 31.
    if (is_c0(c)) {
        event = lexer_event::control;
        return true;
    }
    if (c == delete_byte) {
        event = lexer_event::none;
        return true;
    }
    if (c >= 0x80) {
        lexer.state = lexer_state::ground;
        event = lexer_event::cancelled;
        return true;
    }
    return false;
}

lexer_event dispatch_escape(sequence_lexer& lexer, unsigned char c) {
    lexer.final_byte = c;
    lexer.state = lexer_state::ground;
    return lexer_event::escape_dispatch;
}

// No ';' follows the last parameter, so it is moved over here: ESC [ 1 ; 2 H reports 1 at the ';'
// and 2 with the 'H'. ESC [ H and ESC [ 0 H both give 0 and differ only in parameter_bytes.
lexer_event dispatch_csi(sequence_lexer& lexer, unsigned char c) {
    lexer.parameter = lexer.reading;
    lexer.reading = 0;
    lexer.final_byte = c;
    lexer.state = lexer_state::ground;
    return lexer_event::csi_dispatch;
}

lexer_event after_escape(sequence_lexer& lexer, unsigned char c) {
    if (is_intermediate(c)) {
        collect_intermediate(lexer, c);
        lexer.state = lexer_state::escape_intermediate;
        return lexer_event::none;
    }
    if (c == '[') {
        lexer.state = lexer_state::csi_entry;
        return lexer_event::csi_start;
    }
    // '[' and the string openers have their meaning only directly after ESC. Once an intermediate
    // has come, escape_intermediate takes them as final bytes, so ESC ( P is a dispatch and opens
    // no string.
    if (opens_string(c)) {
        lexer.final_byte = c;
        lexer.state = lexer_state::control_string;
        return lexer_event::none;
    }
    return dispatch_escape(lexer, c);  // 0x30..0x7E
}

lexer_event in_csi(sequence_lexer& lexer, unsigned char c) {
    const lexer_state state = lexer.state;
    if (is_final(c)) {
        // A consumer that saw csi_start gets no dispatch for an ignored sequence, so it cannot
        // count on the two coming in pairs.
        if (state == lexer_state::csi_ignore) {
            lexer.state = lexer_state::ground;
            return lexer_event::none;
        }
        return dispatch_csi(lexer, c);
    }
    if (state == lexer_state::csi_ignore) return lexer_event::none;
    if (is_intermediate(c)) {
        collect_intermediate(lexer, c);
        lexer.state = lexer_state::csi_intermediate;
        return lexer_event::none;
    }
    // 0x30..0x3F: parameter bytes, which may not follow an intermediate.
    lexer.parameter_bytes = true;
    if (state == lexer_state::csi_intermediate) {
        lexer.state = lexer_state::csi_ignore;
        return lexer_event::none;
    }
    if (is_private_marker(c) && state == lexer_state::csi_entry) {
        lexer.private_marker = c;
        lexer.state = lexer_state::csi_param;
        return lexer_event::none;
    }
    lexer.state = lexer_state::csi_param;
    if (is_digit(c)) {
        add_digit(lexer, c);
        return lexer_event::none;
    }
    // An empty parameter counts as 0: in ESC [ ; H the ';' reports 0 and the 'H' dispatches with
    // 0.
    if (c == ';') {
        lexer.parameter = lexer.reading;
        lexer.reading = 0;
        return lexer_event::csi_parameter;
    }
    lexer.state = lexer_state::csi_ignore;  // ':' or a late private marker
    return lexer_event::none;
}

lexer_event in_string(sequence_lexer& lexer, unsigned char c) {
    if (lexer.state == lexer_state::control_string_escape) {
        if (c == '\\') {
            lexer.state = lexer_state::ground;
            return lexer_event::string_end;
        }
        // ESC ended the string; the byte goes on as the one after an ESC.
        begin_escape(lexer);
        // One byte can report only one event, so the new sequence's event wins: after a string,
        // ESC [ gives csi_start and no string_end. The call cannot come back here, since
        // begin_escape has left the string states.
        const lexer_event next = lex_byte(lexer, c);
        return next == lexer_event::none ? lexer_event::string_end : next;
    }
    if (c == escape) {
        lexer.state = lexer_state::control_string_escape;
        return lexer_event::none;
    }
    if (c == bell) {
        lexer.state = lexer_state::ground;
        return lexer_event::string_end;
    }
    if (c == cancel || c == substitute) {
        lexer.state = lexer_state::ground;
        return lexer_event::cancelled;
    }
    return lexer_event::none;
}

}  // namespace

lexer_event lex_other_byte(sequence_lexer& lexer, unsigned char c) {
    lexer_event event = lexer_event::none;
    switch (lexer.state) {
    case lexer_state::ground:
        if (c == escape) return begin_escape(lexer);
        return is_c0(c) ? lexer_event::control : lexer_event::none;
    case lexer_state::escape:
        if (common_to_sequences(lexer, c, event)) return event;
        return after_escape(lexer, c);
    case lexer_state::escape_intermediate:
        if (common_to_sequences(lexer, c, event)) return event;
        if (is_intermediate(c)) {
            collect_intermediate(lexer, c);
            return lexer_event::none;
        }
        return dispatch_escape(lexer, c);
    case lexer_state::csi_entry:
    case lexer_state::csi_param:
    case lexer_state::csi_intermediate:
    case lexer_state::csi_ignore:
        if (common_to_sequences(lexer, c, event)) return event;
        return in_csi(lexer, c);
    case lexer_state::control_string:
    case lexer_state::control_string_escape:
        return in_string(lexer, c);
    }
    return event;
}

// Stops at exactly the bytes in_string acts on in control_string; the two sets must stay equal, or
// a skipped byte would hide the string's end. The lexer is not moved, so the byte at the returned
// index still has to be lexed.
int end_of_string_content(const unsigned char* bytes, int i, int n) {
    for (; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == bell || c == escape || c == cancel || c == substitute) break;
    }
    return i;
}

// `i` must not exceed n, as a negative length would turn into a huge one; i == n searches nothing
// and gives n.
int end_of_ground_text(const unsigned char* bytes, int i, int n) {
    const void* found = std::memchr(bytes + i, escape, static_cast<std::size_t>(n - i));
    return found ? static_cast<int>(static_cast<const unsigned char*>(found) - bytes) : n;
}

}  // namespace ttyxlat
