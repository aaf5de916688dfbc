#include "codeset/codeset_encoder.h"

#include <cstring>

namespace ttyxlat {

int encode_in_codeset(const multibyte_codeset& codeset, const unsigned char* utf8, int length,
                      unsigned char* out, int room) {
    iconv_t descriptor = codeset.utf8_to_codeset();
    // Each character starts from the initial state; bytes that end a state
    // belong to this character.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char input[4];
    std::memcpy(input, utf8, static_cast<std::size_t>(length));
    char* input_at = input;
    std::size_t input_left = static_cast<std::size_t>(length);
    char* output_at = reinterpret_cast<char*>(out);
    std::size_t output_left = static_cast<std::size_t>(room);
    if (iconv(descriptor, &input_at, &input_left, &output_at, &output_left) ==
            static_cast<std::size_t>(-1) ||
        input_left != 0)
        return 0;
    if (iconv(descriptor, nullptr, nullptr, &output_at, &output_left) == static_cast<std::size_t>(-1))
        return 0;
    return room - static_cast<int>(output_left);
}

}  // namespace ttyxlat
