// The codeset of a user's terminal that does not speak UTF-8 (-t), made once
// at start-up from iconv: what each of its bytes and byte pairs is, to read
// what the user types, and the conversion of characters into its bytes, to
// write what the shell prints. A character the codeset lacks is written as
// iconv's transliteration where one exists ("e" for é, "EUR" for €) and as
// "?" otherwise; in a live session cut or padded to the character's columns.
#pragma once

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "codeset/iconv_converter.h"
#include "codeset/multibyte_codeset.h"

namespace ttyxlat {

// The terminal's bytes for one character of the Basic Multilingual Plane,
// filled the first time the character is written. `state` is 0 while
// unknown, 1 + the byte count for a conversion that fits, and
// terminal_cell_long for one that does not (iconv is asked each time).
struct terminal_cell {
    unsigned char state;
    unsigned char bytes[7];
};

constexpr unsigned char terminal_cell_long = 0xFF;

class terminal_codeset {
public:
    // The most bytes one character may give, transliteration included;
    // a longer transliteration is written as "?".
    static constexpr int most_bytes = 32;

    // Takes over `decoding` (the terminal's bytes to UTF-8) and
    // `to_terminal` (UTF-8 to the terminal's codeset with transliteration).
    terminal_codeset(std::unique_ptr<multibyte_codeset> decoding, iconv_converter to_terminal);
    ~terminal_codeset();
    terminal_codeset(const terminal_codeset&) = delete;
    terminal_codeset& operator=(const terminal_codeset&) = delete;

    // A character the terminal lacks takes exactly the columns the
    // programs counted for it (codeset/transliteration_fit.h), as a live
    // terminal's screen needs; false keeps iconv's whole transliteration,
    // for text (-c). Set before the first character is encoded.
    void fit_columns(bool fit) { fit_columns_ = fit; }

    // What the terminal's bytes are, for the input side.
    const multibyte_codeset& decoding() const { return *decoding_; }

    // Writes the terminal's bytes for one whole, valid UTF-8 character of
    // `length` bytes to `out` (room for most_bytes) and returns how many.
    int encode(const unsigned char* utf8, int length, unsigned char* out);

    // The cell of a code point below 0x10000, for inline loops: a state of
    // 2..8 holds the bytes; anything else goes through encode.
    const terminal_cell& cell(std::uint32_t code_point) const { return cells_[code_point]; }

private:
    // iconv under the fixed locale: the same transliteration whatever the
    // user's locale is.
    int convert(const unsigned char* utf8, int length, unsigned char* out);

    std::unique_ptr<multibyte_codeset> decoding_;
    iconv_converter to_terminal_;
    locale_t fixed_locale_;
    bool fit_columns_ = true;
    // calloc'd: pages of characters never written are never touched.
    std::unique_ptr<terminal_cell[], decltype(&std::free)> cells_;
};

// Builds the terminal's codeset for -t. `terminal` stays null without a
// codeset and for UTF-8, which needs no conversion. 0 then or once built;
// 1 after one line on `messages`: the codeset is unknown, or it keeps a
// shift state or is not ASCII-compatible, so the terminal's own control
// sequences could not share a stream with its text.
int build_terminal_codeset(std::shared_ptr<terminal_codeset>& terminal, const char* codeset,
                           std::FILE* messages);

}  // namespace ttyxlat
