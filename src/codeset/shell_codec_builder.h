// The shell's codec for a codeset it speaks while the user's terminal speaks
// UTF-8, taken from iconv: a single-byte codeset's own strings and trie
// (codeset/single_byte_codeset.h), or a multi-byte or ISO 2022 codec. None
// of it is written into the map's tables; codeset/codeset_overlay.h does
// that once the map is loaded.
#pragma once

#include <cstdio>

#include "codeset/codeset_path.h"
#include "codeset/iconv_converter.h"
#include "codeset/shell_codec.h"

namespace ttyxlat {

// Opens both conversions between `codeset` and UTF-8 (the second so that a
// codeset iconv knows one way only is refused): 0, or 1 with errno from the
// failing iconv_open and neither left open. Prints nothing.
int open_codeset(codeset_conversions& conversions, const char* codeset);

// Says in one line why open_codeset failed with `open_error`: an unknown
// codeset (or one iconv converts one way only), or iconv's own reason.
void report_open_failure(const char* codeset, int open_error, std::FILE* messages);

// A codeset opened both ways and probed, whose path is not refused.
struct usable_codeset {
    codeset_conversions conversions;
    codeset_probe probe;
};

// Opens `codeset` both ways and probes it (codeset_path.h). False after one
// line on `messages` when it does not open or is refused; nothing is left
// open then.
bool open_usable_codeset(usable_codeset& opened, const char* codeset, std::FILE* messages);

// Decides the codeset's path (codeset_path.h) and makes `codec` of its
// kind: byte_table with a single_byte_codeset (a byte standing for several
// characters shows them all; one that converts to nothing shows as U+FFFD),
// multi_byte or iso2022. 0 with no codeset (iconv untouched, the byte_table
// kind without a codeset) or once built; 1 after "Unknown codeset ..." (a
// codeset iconv does not convert both ways) or "Can't init iconv: <system
// message>" on `messages` when the codeset does not open, or after a line
// saying why a refused codeset cannot be used.
int build_shell_codec(shell_codec& codec, const char* codeset, std::FILE* messages);

}  // namespace ttyxlat
