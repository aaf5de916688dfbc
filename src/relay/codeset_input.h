// A character typed on the user's UTF-8 terminal, converted to the shell's
// multi-byte codeset with iconv.
#pragma once

#include "tables/multibyte_codeset.h"

namespace ttyxlat {

// Converts one whole, valid UTF-8 character (1 to 4 bytes) into `out`, which
// has `room` bytes, and returns how many it wrote. 0: the codeset does not
// have the character (or its bytes do not fit), and nothing is to be sent.
int encode_in_codeset(const multibyte_codeset& codeset, const unsigned char* utf8, int length,
                      unsigned char* out, int room);

}  // namespace ttyxlat
