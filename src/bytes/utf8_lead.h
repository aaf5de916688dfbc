// The well-formed UTF-8 sequences of the Unicode standard (table 3-7), by
// their first byte: shared by the assembly of typed characters and the
// conversion of the shell's UTF-8 for a terminal that speaks another codeset.
#pragma once

namespace ttyxlat {

struct utf8_lead {
    int length;  // 0: the byte begins no character
    // The range the second byte must fall in: narrower than 0x80..0xBF after
    // E0, ED, F0 and F4, which rules out overlong forms, surrogates and code
    // points above U+10FFFF. Later bytes are 0x80..0xBF.
    unsigned char next_low;
    unsigned char next_high;
};

constexpr utf8_lead classify_utf8_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // ASCII, a continuation byte, C0, C1, F5..FF
}

}  // namespace ttyxlat
