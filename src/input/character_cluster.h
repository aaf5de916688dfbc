// A typed base character and the combining marks typed after it in the same
// read (what some systems and pastes send for an accented letter), and its
// canonical composition: the codeset is asked for the composed form first,
// so a + U+0302 + U+0303 goes as iconv writes ẫ.
#pragma once

#include "bytes/typed_character.h"

namespace ttyxlat {

// Whether the code point is a combining mark (general category M).
bool is_combining_mark(char32_t code_point);

// Some combining mark's UTF-8 begins with this byte.
bool mark_lead(unsigned char first);

// False when no combining mark's UTF-8 begins with this byte. Inline for
// the common case: every mark is U+0300 or above, so ASCII and Latin-1
// letters are ruled out by one comparison.
inline bool may_begin_mark(unsigned char first) { return first >= 0xCC && mark_lead(first); }

// The canonical composite of the two, or 0 when they do not compose.
char32_t compose_pair(char32_t first, char32_t second);

// Composes the cluster's valid UTF-8 text in the order typed: each mark
// joins the base while every mark before it joined, so marks are never
// reordered. Writes the result to `out` (room for max_cluster_bytes) and
// returns its length.
int compose_cluster(const unsigned char* utf8, int length, unsigned char* out);

}  // namespace ttyxlat
