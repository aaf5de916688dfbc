// A character the terminal's codeset lacks (-t) is written as iconv's
// transliteration; in a live session that text must take exactly the
// columns the programs counted for the character, or every full-screen
// program loses its columns ("EUR" for €, which they count as one).
#pragma once

#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

// Writes to `out` the part of the transliteration `text` (the terminal's
// bytes, `count` of them, surrounding spaces left out) that fits in
// `columns`: all of it when it fits, else its first characters, or '?'
// when not even one fits; then spaces up to `columns` (a '?' per column
// when nothing fitted). Returns the bytes written, at most count + columns.
// Columns of the terminal's characters: one for ASCII and for each byte of
// a single-byte codeset, two for a double-byte character, one for the
// half-width forms (EUC-JP's katakana).
int fit_transliteration(const unsigned char* text, int count, int columns, const multibyte_codeset& codeset,
                        unsigned char* out);

}  // namespace ttyxlat
