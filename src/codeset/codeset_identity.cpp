#include "codeset/codeset_identity.h"

#include <string_view>

#include "bytes/utf8.h"
#include "codeset/iconv_converter.h"

namespace ttyxlat {

namespace {

// A character of each kind a codeset may hold: Latin-1 letters and signs,
// Latin Extended, Greek, Cyrillic, box drawing, punctuation, kana (full and
// half width), kanji and hanzi in both forms, hangul, and a character beyond
// the Basic Multilingual Plane.
constexpr std::string_view sample_text =
    "\u00a0\u00a3\u00a5\u00a7\u00b0\u00c4\u00c9\u00d7\u00df\u00e9\u00f1\u00ff\u0104\u0131\u0152\u0160"
    "\u017d\u0192\u02c6\u0391\u03a9\u03b1\u03c9\u0401\u0404\u0406\u040e\u0410\u042f\u0430\u044f\u0451"
    "\u0454\u0456\u0490\u0491\u05d0\u0627\u0e01\u2013\u2014\u2015\u2018\u201c\u2022\u2026\u2030\u203e"
    "\u20ac\u2116\u2122\u2190\u2211\u2500\u2502\u250c\u2550\u2580\u2591\u25a0\u25cb\u3000\u3001\u3042"
    "\u30a2\u30fc\u4e00\u4e2d\u56fd\u570b\u6587\u9ad8\u9aD9\uac00\ud55c\uff01\uff5e\uff71\uffe5"
    "\U00020000";

// What iconv makes of `input`: the bytes written, or a mark of the error
// that stopped it.
std::string convert_whole(const iconv_converter& converter, std::string_view input) {
    char out[64];
    const conversion_result done = converter.convert_whole(input.data(), input.size(), out, sizeof out);
    std::string result;
    // Marked only when the conversion itself stopped short, not the flush.
    if (done.taken != input.size())
        result = done.stop == conversion_stop::incomplete_input ? "\x01incomplete" : "\x01invalid";
    result.append(out, done.made);
    return result;
}

// Every byte alone to UTF-8, and each sample character to the codeset.
std::string fingerprint(const codeset_conversions& codeset) {
    std::string print;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        print += convert_whole(codeset.codeset_to_utf8, std::string_view(&byte, 1));
        print += '\0';
    }
    for (std::size_t at = 0; at < sample_text.size();) {
        const std::size_t length = static_cast<std::size_t>(utf8_length(static_cast<unsigned char>(sample_text[at])));
        print += convert_whole(codeset.utf8_to_codeset, sample_text.substr(at, length));
        print += '\0';
        at += length;
    }
    return print;
}

bool open_both_ways(codeset_conversions& codeset, const std::string& name) {
    const bool from_opened = codeset.codeset_to_utf8.open("UTF-8", name.c_str());
    const bool to_opened = codeset.utf8_to_codeset.open(name.c_str(), "UTF-8");
    return from_opened && to_opened;
}

}  // namespace

std::string normalized_codeset_name(const std::string& name) {
    std::string normalized;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') normalized += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) normalized += c;
    }
    return normalized;
}

bool same_codeset(const std::string& first, const std::string& second) {
    if (normalized_codeset_name(first) == normalized_codeset_name(second)) return true;
    codeset_conversions one, other;
    if (!open_both_ways(one, first) || !open_both_ways(other, second)) return false;
    return fingerprint(one) == fingerprint(other);
}

}  // namespace ttyxlat
