// An ISO 2022 codeset's character cells made in the terminal's bytes (-u
// with -t), once at start-up, and the terminal's encoder applied inline to
// everything else the decoder writes: the ISO 2022 decoder then writes
// straight to a terminal in another codeset, instead of staging UTF-8 for
// codeset/terminal_output.h to convert again.
//
// Byte for byte what the two stages give. Unlike a multi-byte codeset's
// decoder, this one passes bytes that are not whole UTF-8 (the raw bytes of
// an OSC title or a CSI, as they came), which terminal_output reads as
// UTF-8 gathered across its writes. So every byte the decoder writes that is
// not a cell (strings and sequences passed, iconv's output, U+FFFD, ESC ( B)
// goes through the same rule terminal_output follows (take_utf8_byte), with
// its gathering carried in the decoder's state; a cell, whose UTF-8 never
// begins with a continuation byte, first shows what is gathered as U+FFFD,
// as terminal_output does, then its bytes, which are encode's for its
// character (after fit_columns is set). The filter tells the decoder where
// translation goes off and where the output ends, for what is gathered to
// show then, as terminal_output's switch and finish do.
#pragma once

#include <vector>

#include "bytes/staging.h"
#include "bytes/utf8.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_composition.h"
#include "codeset/terminal_codeset.h"

namespace ttyxlat {

class iso2022_composition {
public:
    // Call after terminal.fit_columns: the cells are what encode gives then.
    // Both must outlive the composition.
    iso2022_composition(const iso2022_codeset& codeset, terminal_codeset& terminal);
    iso2022_composition(const iso2022_composition&) = delete;
    iso2022_composition& operator=(const iso2022_composition&) = delete;

    // The cells of `set`, laid out as iso2022_codeset::cells; null where it
    // has none.
    const composed_cell* cells(charset set) const {
        const std::vector<composed_cell>& table = cells_[static_cast<int>(set)];
        return table.empty() ? nullptr : table.data();
    }

    // Bytes as the decoder would stage them for the terminal's encoder,
    // staged in the terminal's bytes; `gathering` is the encoder's
    // character begun. False when the flush of a full buffer failed.
    bool stage_utf8(utf8_gathering& gathering, staging_area& staging, output_sink& out, const unsigned char* bytes,
                    int count) const;
    // A cell whose UTF-8 holds a character: its bytes, or `utf8` encoded
    // when they are not inline.
    bool stage_cell(utf8_gathering& gathering, staging_area& staging, output_sink& out, const composed_cell& cell,
                    const utf8_cell& utf8) const;
    // What is gathered shows as U+FFFD: translation went off, or the output
    // ends.
    bool end_gathering(utf8_gathering& gathering, staging_area& staging, output_sink& out) const;

private:
    terminal_codeset& terminal_;
    std::vector<composed_cell> cells_[charset_count];
};

}  // namespace ttyxlat
