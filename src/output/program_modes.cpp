#include "output/program_modes.h"

#include <cstring>

namespace ttyxlat {

namespace {

// The DEC private modes followed, in the order they are undone: the
// alternate screen first, so the rest applies to the screen the user had.
struct private_mode {
    int number;
    bool set_by_default;  // the cursor is visible until a program hides it
};

constexpr private_mode private_modes[] = {
    {1049, false},  // alternate screen, cursor saved
    {1047, false},  // alternate screen
    {47, false},    // alternate screen, the oldest form
    {1, false},     // application cursor keys
    {9, false},     // mouse reporting: X10 presses
    {1000, false},  // presses and releases
    {1001, false},  // highlight tracking
    {1002, false},  // drags
    {1003, false},  // every motion
    {1004, false},  // focus in and out
    {1005, false},  // report encodings: UTF-8
    {1006, false},  //   SGR
    {1015, false},  //   urxvt
    {1016, false},  //   SGR in pixels
    {2004, false},  // bracketed paste
    {25, true},     // cursor visible
};
constexpr int private_mode_count = sizeof private_modes / sizeof private_modes[0];
constexpr int keypad_bit = private_mode_count;  // ESC = and ESC > set and reset it
static_assert(keypad_bit < 32);

constexpr std::uint32_t bit(int index) { return std::uint32_t{1} << index; }

constexpr std::uint32_t bit_of_mode(int number) {
    for (int i = 0; i < private_mode_count; ++i)
        if (private_modes[i].number == number) return bit(i);
    return 0;
}

// DECSTR: a soft reset gives back the cursor keys, the keypad and the
// cursor; the screen and the mouse stay as they are.
constexpr std::uint32_t soft_reset_bits = bit_of_mode(1) | bit_of_mode(25) | bit(keypad_bit);

// DECSET (h) or DECRST (l) of the modes named.
void set_or_reset(program_modes& modes, bool set) {
    for (int i = 0; i < private_mode_count; ++i) {
        if (!(modes.named & bit(i))) continue;
        if (set != private_modes[i].set_by_default) modes.changed |= bit(i);
        else modes.changed &= ~bit(i);
    }
}

void follow_csi(program_modes& modes, const sequence_lexer& lexer) {
    if (has_intermediates(lexer)) {
        const bool soft_reset = lexer.final_byte == 'p' && lexer.intermediate_count == 1 &&
                                lexer.intermediates[0] == '!' && lexer.private_marker == 0;
        if (soft_reset) modes.changed &= ~soft_reset_bits;
        return;
    }
    if (lexer.private_marker != '?') return;
    modes.named |= bit_of_mode(lexer.parameter);
    if (lexer.final_byte == 'h' || lexer.final_byte == 'l') set_or_reset(modes, lexer.final_byte == 'h');
}

void follow_escape(program_modes& modes, const sequence_lexer& lexer) {
    if (has_intermediates(lexer)) return;
    switch (lexer.final_byte) {
    case '=':  // DECKPAM
        modes.changed |= bit(keypad_bit);
        break;
    case '>':  // DECKPNM
        modes.changed &= ~bit(keypad_bit);
        break;
    case 'c':  // RIS: the terminal starts over
        modes.changed = 0;
        break;
    default:
        break;
    }
}

void follow_event(program_modes& modes, lexer_event event) {
    const sequence_lexer& lexer = modes.sequences;
    switch (event) {
    case lexer_event::csi_start:
        modes.named = 0;
        break;
    case lexer_event::csi_parameter:
        if (lexer.private_marker == '?') modes.named |= bit_of_mode(lexer.parameter);
        break;
    case lexer_event::csi_dispatch:
        follow_csi(modes, lexer);
        break;
    case lexer_event::escape_dispatch:
        follow_escape(modes, lexer);
        break;
    case lexer_event::none:
    case lexer_event::control:
    case lexer_event::string_end:
    case lexer_event::cancelled:
        break;
    }
}

int append(unsigned char* undo, int at, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(undo + at, text, length);
    return at + static_cast<int>(length);
}

// ESC [ ? number h or l.
int append_private_mode(unsigned char* undo, int at, int number, bool set) {
    at = append(undo, at, "\x1b[?");
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) undo[at++] = static_cast<unsigned char>(digits[--count]);
    undo[at++] = set ? 'h' : 'l';
    return at;
}

}  // namespace

void follow_program_modes(program_modes& modes, const unsigned char* bytes, int n) {
    int i = 0;
    while (i < n) {
        if (in_ground(modes.sequences)) {
            i = end_of_ground_text(bytes, i, n);
            if (i == n) break;
            // A plain ESC sequence read whole, as ISO 2022 text has one
            // every few characters: one step instead of one per byte.
            const int length = lex_escape_sequence(modes.sequences, bytes + i, n - i);
            if (length > 0) {
                follow_escape(modes, modes.sequences);
                i += length;
                continue;
            }
        }
        const lexer_event event = lex_byte(modes.sequences, bytes[i++]);
        if (event != lexer_event::none) follow_event(modes, event);
    }
}

int undo_program_modes(const program_modes& modes, unsigned char* undo) {
    int at = 0;
    for (int i = 0; i < private_mode_count; ++i)
        if (modes.changed & bit(i))
            at = append_private_mode(undo, at, private_modes[i].number, private_modes[i].set_by_default);
    if (modes.changed & bit(keypad_bit)) at = append(undo, at, "\x1b>");
    return at;
}

}  // namespace ttyxlat
