// Expected bytes for codeset tests, fuzz targets and benchmarks, from
// iconv's own conversion of whole strings or of one character alone: an
// independent reference for what ttyxlat converts piece by piece.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ttyxlat::testing {

// Whether this system's iconv converts `codeset` to UTF-8 at all.
inline bool iconv_knows(const char* codeset) {
    iconv_t descriptor = iconv_open("UTF8", codeset);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(descriptor);
    return true;
}

// The whole of `text` converted from `from` to `to`; throws if any of it
// does not convert.
inline std::string convert_whole(const char* to, const char* from, const std::string& text) {
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv_open ") + from + " to " + to);
    std::string input = text;
    std::string output(text.size() * 4 + 16, '\0');
    char* input_at = input.data();
    std::size_t input_left = input.size();
    char* output_at = output.data();
    std::size_t output_left = output.size();
    const std::size_t result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
    iconv(descriptor, nullptr, nullptr, &output_at, &output_left);
    iconv_close(descriptor);
    if (result == static_cast<std::size_t>(-1) || input_left != 0)
        throw std::runtime_error(std::string("iconv cannot convert the text from ") + from + " to " + to);
    output.resize(output.size() - output_left);
    return output;
}

// `utf8` converted to `codeset` whole as iconv writes it with
// transliteration under the C.UTF-8 locale ("EUR" for €, "?" for what has
// none); throws if the conversion cannot be made.
inline std::string transliterate_whole(const std::string& codeset, const std::string& utf8) {
    const locale_t fixed = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!fixed) throw std::runtime_error("no C.UTF-8 locale");
    const locale_t previous = uselocale(fixed);
    std::string converted;
    std::string failure;
    try {
        converted = convert_whole((codeset + "//TRANSLIT").c_str(), "UTF8", utf8);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    uselocale(previous);
    freelocale(fixed);
    if (!failure.empty()) throw std::runtime_error(failure);
    return converted;
}

enum class character_conversion { converted, incomplete, refused };

// Exactly `count` bytes (at most 16) as one character, or as what iconv
// gives for them, from its initial state and flushed; converted puts the
// text in `out`.
inline character_conversion convert_character(iconv_t descriptor, const unsigned char* bytes, int count,
                                              std::string& out) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char input[16];
    std::memcpy(input, bytes, static_cast<std::size_t>(count));
    char* input_at = input;
    std::size_t input_left = static_cast<std::size_t>(count);
    char output[64];
    char* output_at = output;
    std::size_t output_left = sizeof output;
    const std::size_t result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
    if (result == static_cast<std::size_t>(-1)) {
        if (errno == EINVAL && input_left == static_cast<std::size_t>(count))
            return character_conversion::incomplete;
        return character_conversion::refused;
    }
    if (input_left != 0) return character_conversion::refused;
    iconv(descriptor, nullptr, nullptr, &output_at, &output_left);
    out.assign(output, sizeof output - output_left);
    return character_conversion::converted;
}

}  // namespace ttyxlat::testing
