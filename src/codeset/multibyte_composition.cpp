/*
 * Makes the terminal's bytes for a codeset's cells ahead of time, in rows laid out by the
 * codeset's own pair_index. While the relay runs, stage_cell copies a cell that holds its bytes
 * inline and sends the others through stage_utf8, which encodes one character at a time.
 */
#include "codeset/multibyte_composition.h"

#include "bytes/bytes.h"
#include "bytes/utf8.h"

namespace ttyxlat {

// A one-byte cell still writes all 8 bytes, though staged grows by 1; the slack takes the rest
// when the buffer is nearly full.
static_assert(staging_area::copy_slack >= static_cast<int>(sizeof(composed_cell)),
              "stage_composed_cell copies a whole cell past the staged bytes");

composed_cell compose_cell(const utf8_cell& utf8, terminal_codeset& terminal) {
    composed_cell cell{};
    // Set first, so that each early return below leaves the cell marked as not inline.
    cell.length = composed_cell_elsewhere;
    if (!cell_has_character(utf8)) return cell;
    const unsigned char first = utf8.bytes[0];
    if (first < 0x80) {
        cell.bytes[0] = first;
        cell.length = 1;
        return cell;
    }
    // Encoded aside because the result may be longer than the cell's 7 bytes; an 8-byte result is
    // dropped here and encoded again at each use.
    unsigned char encoded[terminal_codeset::most_bytes];
    const int count = terminal.encode(utf8.bytes, utf8_length(first), encoded);
    if (count > static_cast<int>(sizeof cell.bytes)) return cell;
    std::memcpy(cell.bytes, encoded, static_cast<std::size_t>(count));
    cell.length = static_cast<unsigned char>(count);
    return cell;
}

multibyte_composition::multibyte_composition(const multibyte_codeset& codeset, terminal_codeset& terminal)
    : codeset_(codeset), terminal_(terminal), rows_(static_cast<std::size_t>(codeset.pair_count())) {
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        lone_[b] = compose_cell(codeset.lone(byte), terminal);
        // Other bytes have no row: their row number is -1, and pair_index would give a negative
        // index.
        if (codeset.kind(byte) != lone_byte::lead) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const unsigned char trail_byte = static_cast<unsigned char>(trail);
            rows_[static_cast<std::size_t>(codeset.pair_index(byte, trail_byte))] =
                compose_cell(codeset.pair(byte, trail_byte), terminal);
        }
    }
}

bool multibyte_composition::stage_utf8(staging_area& staging, output_sink& out, const unsigned char* utf8,
                                       int count) const {
    unsigned char encoded[terminal_codeset::most_bytes];
    for (int i = 0; i < count;) {
        const unsigned char b = utf8[i];
        if (b < 0x80) {
            if (!stage_byte(staging, out, b)) return false;
            ++i;
            continue;
        }
        // The decoder gives whole characters only; a stray byte would be
        // U+FFFD in terminal_output too.
        const utf8_lead lead = classify_utf8_lead(b);
        // The length is checked against count before the rest is looked at, so a character cut at
        // the end is not read past.
        const bool whole = lead.length > 0 && i + lead.length <= count && valid_utf8_rest(utf8 + i, lead);
        // A broken character gives up one byte at a time: E6 97 41 stages U+FFFD for E6, again for
        // 97, then 41 as itself.
        const int length = whole ? lead.length : 1;
        const int made = whole ? terminal_.encode(utf8 + i, length, encoded)
                               : terminal_.encode(replacement_character, sizeof replacement_character, encoded);
        if (!stage_bytes(staging, out, encoded, made)) return false;
        i += length;
    }
    return true;
}

bool multibyte_composition::stage_cell(staging_area& staging, output_sink& out, const composed_cell& cell,
                                       const utf8_cell& utf8) const {
    // The marker must be tested before the copy, which would otherwise take 0xFF as a length and
    // advance staged by 255.
    if (cell.length != composed_cell_elsewhere) return stage_composed_cell(staging, out, cell);
    return stage_utf8(staging, out, utf8.bytes, utf8_length(utf8.bytes[0]));
}

}  // namespace ttyxlat
