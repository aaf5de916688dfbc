// The modes of the user's terminal that programs in the shell set by their
// output (a full-screen editor: the alternate screen, application cursor
// keys and keypad, mouse reporting, bracketed paste, a hidden cursor),
// followed through the sequence lexer, so that a session that ends while
// they are set (the editor killed with the session) can give the terminal
// back with them undone, as it was before the program ran.
#pragma once

#include <cstdint>

#include "sequence/sequence_lexer.h"

namespace ttyxlat {

struct program_modes {
    sequence_lexer sequences;
    std::uint32_t changed = 0;  // a bit per mode away from the terminal's default
    std::uint32_t named = 0;    // the modes the CSI being read names
};

// Room for every undo sequence at once.
constexpr int most_mode_undo_bytes = 192;

// Follows the n bytes the shell wrote, as they came (before any translation).
void follow_program_modes(program_modes& modes, const unsigned char* bytes, int n);

// Writes the sequences that undo every mode still set into `undo` (at least
// most_mode_undo_bytes long); returns their length, 0 when none is set.
int undo_program_modes(const program_modes& modes, unsigned char* undo);

}  // namespace ttyxlat
