// What the terminal should get for ISO 2022 text: iconv's reading of the
// whole text, with the ESC ( B that ttyxlat sends for every designation of
// ASCII or JIS-Roman (the terminal's own G0 may hold line drawing) where
// each designation stands.
#pragma once

#include <string>

#include "support/iconv_reference.h"

namespace ttyxlat::testing {

inline const std::string ascii_designation = "\x1b(B";

inline bool designates_ascii_at(const std::string& text, std::size_t at) {
    return text.compare(at, 3, ascii_designation) == 0 || text.compare(at, 3, "\x1b(J") == 0;
}

// A marker byte put after each such designation, which iconv reads as
// itself, becomes the ESC ( B.
inline std::string iconv_reading_with_ascii_designations(const char* codeset, const std::string& source) {
    constexpr char marker = '\x1f';
    std::string marked;
    for (std::size_t at = 0; at < source.size(); ++at) {
        marked += source[at];
        if (at >= 2 && designates_ascii_at(source, at - 2)) marked += marker;
    }
    std::string reading;
    for (char c : convert_whole("UTF8", codeset, marked)) {
        if (c == marker) reading += ascii_designation;
        else reading += c;
    }
    return reading;
}

// The output without those ESC ( B, for a reference that has no place for
// them (the text before it was encoded).
inline std::string without_ascii_designations(const std::string& output) {
    std::string text;
    for (std::size_t at = 0; at < output.size();) {
        if (output.compare(at, ascii_designation.size(), ascii_designation) == 0) {
            at += ascii_designation.size();
        } else {
            text += output[at++];
        }
    }
    return text;
}

}  // namespace ttyxlat::testing
