// The shell's per-byte table and the terminal's codeset (-t) made into one
// table, decided once at start-up: each byte of the shell straight to the
// terminal's bytes, so what is shown is copied once instead of staged as
// UTF-8 and then converted again by codeset/terminal_output.h.
//
// Only where the result is byte for byte what the two stages give:
//   every present string (output and esc( tables) is whole, valid UTF-8
//   characters, or empty: terminal_output would convert each character
//   alone, and ASCII passes it unchanged;
//   every absent output entry is a byte below 0x80: an absent byte from
//   0x80 up passes raw, and terminal_output would read it as broken UTF-8;
//   no composed string reaches the staging limit.
// While translation is off the shell's bytes pass as they are on both paths.
#pragma once

#include "codeset/terminal_codeset.h"
#include "tables/tables.h"

namespace ttyxlat {

// Fills `composed` (default-constructed) with
// `tables`' output and escape tables encoded for `terminal`, and the same
// control bytes; its storage holds the strings. False, `composed` left
// unused, when the tables do not compose. Call after terminal.fit_columns:
// the composed strings are what encode gives then.
bool compose_terminal_tables(const translation_tables& tables, terminal_codeset& terminal,
                             translation_tables& composed);

// The escape table alone encoded the same way (its strings under the same
// rules), and the same control bytes, for a codec that writes the
// terminal's bytes for the text itself (codeset/multibyte_composition.h);
// `composed` has no output table, which such a codec never reads. False,
// `composed` left unused, when a string is not whole UTF-8.
bool compose_escape_table(const translation_tables& tables, terminal_codeset& terminal,
                          translation_tables& composed);

}  // namespace ttyxlat
