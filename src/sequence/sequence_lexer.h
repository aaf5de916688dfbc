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

// Takes one byte. The event's data are in the lexer until the next byte.
lexer_event lex_byte(sequence_lexer& lexer, unsigned char c);

// The index of the first byte from `i` on that is not plain text in
// ground (ESC begins a sequence; controls act but never change the
// state, so only ESC stops the run), or n. Only while the lexer is in
// ground; the bytes skipped would give no event but `control`.
int end_of_ground_text(const unsigned char* bytes, int i, int n);

inline bool in_ground(const sequence_lexer& lexer) { return lexer.state == lexer_state::ground; }

// The intermediate and final bytes of a completed ESC sequence or CSI.
inline bool has_intermediates(const sequence_lexer& lexer) { return lexer.intermediate_count != 0; }

}  // namespace ttyxlat
