// A multi-byte codeset's cells made in the terminal's bytes (-u with -t),
// once at start-up: what the stream decoder writes for a lone byte or a
// lead-and-trail pair goes straight to a terminal in another codeset,
// instead of being staged as UTF-8 and converted again by
// codeset/terminal_output.h.
//
// Byte for byte what the two stages give, because the decoder writes only
// whole, valid UTF-8 characters (its cells, iconv's output, U+FFFD) and
// bytes below 0x80, and terminal_output converts such text one character
// at a time, the same whatever the cuts between its reads: each cell holds
// what the terminal codeset's own encode gave for its character (after
// fit_columns is set), ASCII passes unchanged as terminal_output passes it,
// and what no cell holds (iconv's output for a longer character, U+FFFD, a
// cell whose bytes do not fit inline) is encoded a character at a time by
// that same encode while the relay runs.
#pragma once

#include <cstring>
#include <vector>

#include "bytes/staging.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/terminal_codeset.h"

namespace ttyxlat {

// The terminal's bytes for one cell, for a fixed 8-byte copy.
struct alignas(8) composed_cell {
    unsigned char bytes[7];
    unsigned char length;  // composed_cell_elsewhere: see below
};

// The cell holds no character (invalid, or longer than the pair: the
// decoder's slow path decides), or its bytes do not fit inline.
constexpr unsigned char composed_cell_elsewhere = 0xFF;

// The terminal's bytes for a cell's character, as terminal_output writes
// them: below 0x80 the byte itself, else what encode gives (call after
// fit_columns); composed_cell_elsewhere when the cell holds no character or
// its bytes do not fit inline. Also for the ISO 2022 sets' cells
// (codeset/iso2022_composition.h).
composed_cell compose_cell(const utf8_cell& utf8, terminal_codeset& terminal);

class multibyte_composition {
public:
    // Call after terminal.fit_columns: the cells are what encode gives then.
    // Both must outlive the composition.
    multibyte_composition(const multibyte_codeset& codeset, terminal_codeset& terminal);
    multibyte_composition(const multibyte_composition&) = delete;
    multibyte_composition& operator=(const multibyte_composition&) = delete;

    const composed_cell& lone(unsigned char b) const { return lone_[b]; }
    // The pair lead, trail; `lead` must be of kind lone_byte::lead.
    const composed_cell& pair(unsigned char lead, unsigned char trail) const {
        return rows_[static_cast<std::size_t>(codeset_.pair_index(lead, trail))];
    }

    // Whole, valid UTF-8 characters and bytes below 0x80, staged in the
    // terminal's bytes as terminal_output writes them. False when the flush
    // of a full buffer failed.
    bool stage_utf8(staging_area& staging, output_sink& out, const unsigned char* utf8, int count) const;
    // The cell's bytes, or `utf8`'s character encoded when they are not
    // inline. Only for a cell whose UTF-8 holds a character.
    bool stage_cell(staging_area& staging, output_sink& out, const composed_cell& cell,
                    const utf8_cell& utf8) const;

private:
    const multibyte_codeset& codeset_;
    terminal_codeset& terminal_;
    composed_cell lone_[256];
    std::vector<composed_cell> rows_;
};

// Stages an inline cell for the decoder's inline loop, in one fixed-size
// copy into the staging buffer's slack. False when the flush of a full
// buffer failed.
inline bool stage_composed_cell(staging_area& staging, output_sink& out, const composed_cell& cell) {
    const int length = cell.length;
    if (staging.staged + length > staging_limit && !flush_staged(staging, out)) return false;
    std::memcpy(staging.staging_buffer + staging.staged, &cell, sizeof cell);
    staging.staged += length;
    return true;
}

}  // namespace ttyxlat
