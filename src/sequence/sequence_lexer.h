// One reading of the control sequences in a terminal stream, as DEC
// terminals and their emulators read them: ground, ESC and its
// intermediates, CSI with its parameters, and the strings OSC, DCS, SOS, PM
// and APC. Every consumer that must know where a sequence is (the font
// switch of the output filter, the modes the shell's programs set on the
// user's terminal, the mouse reports the terminal types) reads the events
// of this one lexer instead of scanning the bytes in a way of its own.
//
// Like a terminal:
// - a C0 control inside ESC or CSI acts (a `control` event) and the
//   sequence goes on; inside a string it is part of the string;
// - CAN and SUB cancel the sequence, ESC begins a new one;
// - BEL or ST (ESC \) ends a string;
// - a sequence of any length keeps its state: parameters are reported one
//   by one as they end, each value saturating far above any a consumer
//   looks for.
// Where it departs from those terminals: only 7-bit controls begin
// sequences (a UTF-8 stream holds 0x80..0x9F inside its characters), and a
// byte of 0x80 or above inside ESC or CSI cancels the sequence and is text
// again, while inside a string it is part of the string (an OSC title in
// UTF-8). A colon in the parameters makes the sequence one to ignore, as
// does a private marker after the first parameter byte.
//
// The lexer holds no bytes: it is resumable at any byte, so a stream cut
// anywhere into reads gives the same events as the whole.
#pragma once

#include <cstdint>

namespace ttyxlat {

enum class lexer_state : std::uint8_t {
    ground,               // text and controls
    escape,               // ESC seen
    escape_intermediate,  // ESC and intermediate bytes (0x20..0x2F)
    csi_entry,            // ESC [ seen, nothing after it
    csi_param,            // parameter bytes
    csi_intermediate,     // intermediate bytes after the parameters
    csi_ignore,           // a malformed CSI: passes to its final byte unseen
    control_string,       // OSC, DCS, SOS, PM or APC: to BEL or ST
    control_string_escape,  // ESC inside a string: ST, or a new sequence
};

// What one byte did.
enum class lexer_event : std::uint8_t {
    none,             // text, or a byte inside a sequence that ends nothing
    control,          // a C0 control acts (in ground or inside ESC or CSI)
    escape_dispatch,  // ESC [intermediates] final: final_byte, intermediates
    csi_start,        // ESC [: a control sequence begins
    csi_parameter,    // a parameter ended by ';': parameter holds its value
    csi_dispatch,     // the final byte of a CSI: the last parameter, final_byte,
                      // private_marker and intermediates are set
    string_end,       // a string ended, by BEL, ST, or a new ESC
    cancelled,        // CAN or SUB ended a sequence
};

struct sequence_lexer {
    static constexpr int largest_parameter = 99999;  // values saturate here
    lexer_state state = lexer_state::ground;
    int parameter = 0;                  // the parameter just ended
    int reading = 0;                    // the parameter being read
    unsigned char private_marker = 0;   // '<', '=', '>' or '?' after CSI, or 0
    bool parameter_bytes = false;       // the CSI has bytes between '[' and its end
    unsigned char intermediates[2] = {};  // the first two intermediate bytes
    std::uint8_t intermediate_count = 0;  // all of them, saturating at 255
    unsigned char final_byte = 0;
};

// Takes one byte: the rows of the state machine, for lex_byte.
lexer_event lex_other_byte(sequence_lexer& lexer, unsigned char c);

// Takes one byte. The event's data are in the lexer until the next byte.
// Text in ground and the digits of a parameter, most of the bytes, are
// taken inline.
inline lexer_event lex_byte(sequence_lexer& lexer, unsigned char c) {
    if (lexer.state == lexer_state::ground && c != 0x1B) return c < 0x20 ? lexer_event::control : lexer_event::none;
    if (lexer.state == lexer_state::csi_param) {
        if (c >= '0' && c <= '9') {
            const int value = lexer.reading * 10 + (c - '0');
            lexer.reading = value > sequence_lexer::largest_parameter ? sequence_lexer::largest_parameter : value;
            return lexer_event::none;
        }
        if (c == ';') {
            lexer.parameter = lexer.reading;
            lexer.reading = 0;
            return lexer_event::csi_parameter;
        }
        if (c >= 0x40 && c <= 0x7E) {  // the final byte
            lexer.parameter = lexer.reading;
            lexer.reading = 0;
            lexer.final_byte = c;
            lexer.state = lexer_state::ground;
            return lexer_event::csi_dispatch;
        }
    }
    return lex_other_byte(lexer, c);
}

// An ESC sequence at the start of the n bytes, read whole from ground:
// ESC, intermediate bytes and a final byte that is neither '[' nor one
// opening a string, with nothing else between them. Its length, the lexer
// left as lex_byte would leave it after the final byte (an escape
// dispatch); 0, the lexer untouched, when the bytes are anything else or
// the sequence does not end within them.
inline int lex_escape_sequence(sequence_lexer& lexer, const unsigned char* bytes, int n) {
    if (lexer.state != lexer_state::ground || n < 2 || bytes[0] != 0x1B) return 0;
    unsigned char intermediates[2] = {0, 0};
    int count = 0;
    int k = 1;
    unsigned char c = bytes[1];
    while (c >= 0x20 && c <= 0x2F) {
        if (count < 2) intermediates[count] = c;
        ++count;
        if (++k == n) return 0;
        c = bytes[k];
    }
    if (c < 0x30 || c > 0x7E) return 0;
    if (k == 1 && (c == '[' || c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')) return 0;
    lexer.parameter = 0;
    lexer.reading = 0;
    lexer.private_marker = 0;
    lexer.parameter_bytes = false;
    lexer.intermediates[0] = intermediates[0];
    lexer.intermediates[1] = intermediates[1];
    lexer.intermediate_count = static_cast<std::uint8_t>(count < 255 ? count : 255);
    lexer.final_byte = c;
    return k + 1;  // in ground again, as after lex_byte's escape dispatch
}

// The index of the first byte from `i` on that is not plain text in
// ground (ESC begins a sequence; controls act but never change the
// state, so only ESC stops the run), or n. Only while the lexer is in
// ground; the bytes skipped would give no event but `control`.
int end_of_ground_text(const unsigned char* bytes, int i, int n);

inline bool in_ground(const sequence_lexer& lexer) { return lexer.state == lexer_state::ground; }

// Inside a string, before any ESC: its bytes give no event until BEL, ESC,
// CAN or SUB.
inline bool in_string_content(const sequence_lexer& lexer) { return lexer.state == lexer_state::control_string; }

// The index of the first byte from `i` on that ends a string's content
// (BEL, ESC, CAN, SUB), or n. Only while in_string_content.
int end_of_string_content(const unsigned char* bytes, int i, int n);

// The intermediate and final bytes of a completed ESC sequence or CSI.
inline bool has_intermediates(const sequence_lexer& lexer) { return lexer.intermediate_count != 0; }

}  // namespace ttyxlat
