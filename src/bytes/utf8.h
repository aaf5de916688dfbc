// What every stage knows of UTF-8: the well-formed sequences of the Unicode
// standard (table 3-7) by their first byte, the length a first byte
// announces, the code point of a whole character, and the UTF-8 of a code
// point.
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

// The length of a UTF-8 character from its first byte (1 for bytes below
// 0x80; 0 for a byte that begins none). A table: the output converter asks
// for every character.
struct utf8_lengths {
    unsigned char of[256];
    constexpr utf8_lengths() : of() {
        for (int b = 0; b < 256; ++b)
            of[b] = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    }
};
inline constexpr utf8_lengths utf8_length_table{};
inline int utf8_length(unsigned char first) { return utf8_length_table.of[first]; }

// The code point of a whole, valid UTF-8 character of `length` bytes.
constexpr char32_t decode_utf8(const unsigned char* utf8, int length) {
    if (length == 1) return utf8[0];
    char32_t code_point = utf8[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) code_point = (code_point << 6) | (utf8[i] & 0x3F);
    return code_point;
}

// The UTF-8 of a code point (at most U+10FFFF) into `out`; its length.
constexpr int encode_utf8(char32_t code_point, unsigned char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<unsigned char>(code_point);
        return 1;
    }
    const int length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
        code_point >>= 6;
    }
    out[0] = static_cast<unsigned char>((0xF00 >> length) | code_point);
    return length;
}

// The first byte of a code point's UTF-8.
constexpr unsigned char utf8_first_byte(char32_t code_point) {
    unsigned char utf8[4] = {};
    encode_utf8(code_point, utf8);
    return utf8[0];
}

}  // namespace ttyxlat
