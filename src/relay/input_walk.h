// Translation of the bytes the user types, through the input trie, on their
// way to the shell.
#pragma once

#include "relay/staging.h"
#include "tables/tables.h"

namespace ttyxlat {

// Walks each of the n bytes through the input trie (moving input_cursor, so a
// sequence may continue in the next call), stages the bytes the walk emits
// and writes them to `master`. `staged` is 0 on return. False as soon as a
// write failed; the relay ends then.
bool translate_input(translation_tables& tables, const unsigned char* bytes, int n,
                     staging_area& staging, output_sink& master);

}  // namespace ttyxlat
