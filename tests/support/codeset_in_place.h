// The codeset written into the tables before any map, the order start-up
// once had: a single-byte codeset's strings and trie straight into the
// output table and the root, the codec's bytes into the count, so that a
// map loaded afterwards writes over them. Tests that look at what the
// codeset gave (before a map, or with load_tables' trivial table filling
// only what is left) use it, and the overlay's tests compare
// codeset/codeset_overlay.h against it.
#pragma once

#include <cstdio>

#include "codeset/shell_codec_builder.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/shell_codec.h"
#include "codeset/single_byte_codeset.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Writes what `codec` holds into `tables`, after init_tables.
inline void write_codec_in_place(translation_tables& tables, const shell_codec& codec) {
    switch (codec.kind) {
    case shell_codec_kind::multi_byte: tables.table_bytes += codec.multi_byte->table_bytes(); return;
    case shell_codec_kind::iso2022: tables.table_bytes += codec.iso2022->table_bytes(); return;
    case shell_codec_kind::byte_table: break;
    }
    if (!codec.single_byte) return;
    const single_byte_codeset& codeset = *codec.single_byte;
    for (int b = 0; b < 256; ++b) {
        const table_string& string = codeset.strings()[b];
        if (string.present()) (*tables.output_table)[b] = tables.new_string(string.bytes, string.length);
        if (codeset.root_set(static_cast<unsigned char>(b)))
            tables.root_input_table[static_cast<unsigned char>(b)] =
                copy_input_node(tables, codeset.root()[static_cast<unsigned char>(b)]);
    }
    tables.table_bytes += codeset.table_bytes();
}

// build_shell_codec, then the codec written into `tables` (after
// init_tables); the tables are untouched when the codeset is refused.
inline int build_codeset_in_place(translation_tables& tables, shell_codec& codec, const char* codeset,
                                  std::FILE* messages) {
    const int result = build_shell_codec(codec, codeset, messages);
    if (result == 0) write_codec_in_place(tables, codec);
    return result;
}

}  // namespace ttyxlat::testing
