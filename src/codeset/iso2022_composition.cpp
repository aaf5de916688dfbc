/*
 * Re-encodes the decoder's cells for the terminal once, in the constructor, and afterwards stages
 * bytes by two routes. Cells with inline bytes are copied; everything else goes through stage_utf8
 * and the terminal's encoder. Both routes share the caller's gathering, which must be settled
 * before a copied cell so output keeps its order.
 */
#include "codeset/iso2022_composition.h"

#include "bytes/bytes.h"
#include "codeset/terminal_output.h"

namespace ttyxlat {

iso2022_composition::iso2022_composition(const iso2022_codeset& codeset, terminal_codeset& terminal)
    : terminal_(terminal) {
    for (int index = 0; index < charset_count; ++index) {
        const charset set = static_cast<charset>(index);
        const utf8_cell* utf8 = codeset.cells(set);
        if (!utf8) continue;
        // One-byte sets are indexed by byte minus 0x20, two-byte sets by row and column from 0x21:
        // 0x30 0x21 is 15 * 94 + 0 = 1410.
        const int count = bytes_per_character(set) == 2 ? 94 * 94 : 96;
        std::vector<composed_cell>& composed = cells_[index];
        composed.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) composed[static_cast<std::size_t>(i)] = compose_cell(utf8[i], terminal);
    }
}

bool iso2022_composition::stage_utf8(utf8_gathering& gathering, staging_area& staging, output_sink& out,
                                     const unsigned char* bytes, int count) const {
    const auto put_byte = [&](unsigned char b) { return stage_byte(staging, out, b); };
    const auto put_character = [&](const unsigned char* utf8, int length) {
        unsigned char encoded[terminal_codeset::most_bytes];
        return stage_bytes(staging, out, encoded, terminal_.encode(utf8, length, encoded));
    };
    // A character left unfinished here stays in `gathering`, so a later call can complete it.
    for (int i = 0; i < count; ++i)
        if (!take_utf8_byte(gathering, bytes[i], put_byte, put_character)) return false;
    return true;
}

bool iso2022_composition::stage_cell(utf8_gathering& gathering, staging_area& staging, output_sink& out,
                                     const composed_cell& cell, const utf8_cell& utf8) const {
    if (cell.length == composed_cell_elsewhere)
        return stage_utf8(gathering, staging, out, utf8.bytes, utf8_length(utf8.bytes[0]));
    return end_gathering(gathering, staging, out) && stage_composed_cell(staging, out, cell);
}

bool iso2022_composition::end_gathering(utf8_gathering& gathering, staging_area& staging, output_sink& out) const {
    const int gathered = gathering.count;
    // Cleared before the loop because stage_utf8 reads the same gathering; two gathered bytes give
    // two U+FFFD.
    gathering.count = 0;
    for (int i = 0; i < gathered; ++i)
        if (!stage_utf8(gathering, staging, out, replacement_character, sizeof replacement_character)) return false;
    return true;
}

}  // namespace ttyxlat
