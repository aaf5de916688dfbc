/*
 * Merges the shell's codec into the loaded tables. A single-byte codeset is copied in entry by
 * entry where the map leaves room; for the other kinds fit_map_to_codec sets parts of the map
 * aside instead. overlay_codeset_on_map calls both steps, but each acts only on its own kinds of
 * codec, so no codec goes through both.
 */
#include "codeset/codeset_overlay.h"

#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/single_byte_codeset.h"

namespace ttyxlat {

namespace {

// The single-byte part of the rule.
void overlay_single_byte(translation_tables& tables, const single_byte_codeset& codeset) {
    string_table& output = *tables.output_table;
    const string_table& strings = codeset.strings();
    for (int b = 0; b < 256; ++b) {
        const table_string& string = strings[b];
        // An entry already present blocks the codeset's string only when it came from a map, not
        // from the trivial table.
        if (!string.present() || (output[b].present() && !tables.trivial_table)) continue;
        output[b] = tables.new_string(string.bytes, string.length);
    }
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        // The choice is made per root byte: a map line on 0xC3 keeps out the codeset's whole
        // branch under 0xC3.
        if (!codeset.root_set(byte) || tables.input_set_by_map[byte]) continue;
        tables.root_input_table[byte] = copy_input_node(tables, codeset.root()[byte]);
    }
}

std::int32_t codec_table_bytes(const shell_codec& codec) {
    switch (codec.kind) {
    // A byte_table codec may have no single_byte and then adds nothing; the other kinds must carry
    // their object, as its pointer is followed unchecked.
    case shell_codec_kind::byte_table: return codec.single_byte ? codec.single_byte->table_bytes() : 0;
    case shell_codec_kind::multi_byte: return codec.multi_byte->table_bytes();
    case shell_codec_kind::iso2022: return codec.iso2022->table_bytes();
    }
    return 0;
}

}  // namespace

void overlay_codeset_on_map(translation_tables& tables, const shell_codec& codec, const map_fit& fit,
                            std::FILE* messages) {
    if (codec.kind == shell_codec_kind::byte_table && codec.single_byte) {
        // init_tables always makes an output table; a caller without one
        // has no tables to run with.
        if (!tables.output_table) tables.output_table = tables.new_string_table();
        overlay_single_byte(tables, *codec.single_byte);
    }
    add_table_bytes(tables, codec_table_bytes(codec));
    fit_map_to_codec(tables, codec, fit, messages);
}

void fit_map_to_codec(translation_tables& tables, const shell_codec& codec, const map_fit& fit,
                      std::FILE* messages) {
    if (codec.kind == shell_codec_kind::byte_table) return;
    const bool iso2022 = codec.kind == shell_codec_kind::iso2022;
    // Warns while the map's escape table is still in place, before the lines below change the
    // tables.
    if (fit.warn && iso2022) warn_map_lines_set_aside(tables, fit.map_file, fit.codeset, messages);
    else if (fit.warn) warn_unused_map_lines(tables, fit.map_file, fit.codeset, messages);
    // ESC ( x belongs to a codeset with shift sequences.
    if (iso2022) tables.escape_table = nullptr;
    if (fit.typed_input) leave_input_to_converter(tables);
}

}  // namespace ttyxlat
