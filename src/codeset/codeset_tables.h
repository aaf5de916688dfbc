// The tables for a codeset spoken by the shell while the user's terminal
// speaks UTF-8, taken from iconv. A single-byte codeset fills the output
// strings of bytes 0x80..0xFF (and of C0 bytes that stand for letters) and
// the UTF-8 sequences of the input trie; a
// multi-byte or ISO 2022 one gets a codec of its own kind instead
// (codeset/shell_codec.h).
#pragma once

#include <cstdio>

#include "codeset/codeset_path.h"
#include "codeset/iconv_converter.h"
#include "codeset/shell_codec.h"
#include "tables/tables.h"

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

// Decides the codeset's path (codeset_path.h), then fills
// output_table[0x80..0xFF], the C0 letters and the input trie from a
// single-byte codeset (a byte standing for several characters shows them
// all) and gives `codec` the byte_table kind with iconv's writer of typed
// characters, or makes a multi_byte or iso2022 codec; needs init_tables
// first. The codec's tables are counted in table_bytes. A byte
// that converts to nothing shows as U+FFFD. 0 with no codeset (iconv
// untouched) or once built; 1 after "Unknown codeset ..." (a codeset iconv
// does not convert both ways) or "Can't init iconv: <system message>" on
// `messages` when the codeset does not open, or after a line saying why a
// refused codeset cannot be used, with the tables untouched.
int build_codeset_tables(translation_tables& tables, shell_codec& codec, const char* codeset,
                         std::FILE* messages);

}  // namespace ttyxlat
