#include "codeset/codeset_identity.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

namespace ttyxlat {

namespace {

const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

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

struct conversion {
    iconv_t from_codeset = no_descriptor;
    iconv_t to_codeset = no_descriptor;
    ~conversion() {
        if (from_codeset != no_descriptor) iconv_close(from_codeset);
        if (to_codeset != no_descriptor) iconv_close(to_codeset);
    }
};

// What one iconv call makes of `input`: the bytes written, or a mark of the
// error that stopped it.
std::string convert_whole(iconv_t descriptor, std::string_view input) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char in[8];
    char out[64];
    input.copy(in, sizeof in);
    char* in_at = in;
    std::size_t in_left = input.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    std::string result;
    if (iconv(descriptor, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1))
        result = errno == EINVAL ? "\x01incomplete" : "\x01invalid";
    else iconv(descriptor, nullptr, nullptr, &out_at, &out_left);
    result.append(out, sizeof out - out_left);
    return result;
}

// Every byte alone to UTF-8, and each sample character to the codeset.
std::string fingerprint(const conversion& codeset) {
    std::string print;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        print += convert_whole(codeset.from_codeset, std::string_view(&byte, 1));
        print += '\0';
    }
    for (std::size_t at = 0; at < sample_text.size();) {
        std::size_t length = 1;
        const unsigned char lead = static_cast<unsigned char>(sample_text[at]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        print += convert_whole(codeset.to_codeset, sample_text.substr(at, length));
        print += '\0';
        at += length;
    }
    return print;
}

bool open_both_ways(conversion& codeset, const std::string& name) {
    codeset.from_codeset = iconv_open("UTF-8", name.c_str());
    codeset.to_codeset = iconv_open(name.c_str(), "UTF-8");
    return codeset.from_codeset != no_descriptor && codeset.to_codeset != no_descriptor;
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
    conversion one, other;
    if (!open_both_ways(one, first) || !open_both_ways(other, second)) return false;
    return fingerprint(one) == fingerprint(other);
}

}  // namespace ttyxlat
