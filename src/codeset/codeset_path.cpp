#include "codeset/codeset_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bytes/bytes.h"

namespace ttyxlat {

namespace {

lone_byte convert_alone(iconv_t descriptor, unsigned char b, unsigned char (&utf8)[4]) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char input = static_cast<char>(b);
    char* input_at = &input;
    std::size_t input_left = 1;
    // Room for more than one character, so "several" is seen as such.
    char output[16];
    char* output_at = output;
    std::size_t output_left = sizeof output;
    const std::size_t result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
    const int error = errno;
    std::memset(utf8, 0, sizeof utf8);
    if (result == static_cast<std::size_t>(-1)) {
        if (error == EINVAL) return lone_byte::lead;
        if (error == E2BIG) return lone_byte::several;
        return lone_byte::invalid;
    }
    // A converter that holds a character back (to see whether the next
    // combines with it) hands it over when flushed.
    iconv(descriptor, nullptr, nullptr, &output_at, &output_left);
    const std::size_t count = sizeof output - output_left;
    if (count == 0) return lone_byte::nothing;
    const unsigned char first = static_cast<unsigned char>(output[0]);
    if (static_cast<std::size_t>(utf8_length(first)) != count || (first == 0 && b != 0))
        return lone_byte::several;
    std::memcpy(utf8, output, count);
    return lone_byte::character;
}

}  // namespace



codeset_probe probe_codeset(iconv_t codeset_to_utf8) {
    codeset_probe probe;
    for (int b = 0; b < 256; ++b)
        probe.kinds[b] = convert_alone(codeset_to_utf8, static_cast<unsigned char>(b), probe.utf8[b]);
    iconv(codeset_to_utf8, nullptr, nullptr, nullptr, nullptr);

    // A low byte that waits for more is a shift (ISO-2022-JP's ESC, UTF-7's
    // +) or half of a wide unit (UTF-16, UTF-32).
    for (int b = 0; b < 0x80; ++b) {
        if (probe.kinds[b] == lone_byte::lead) {
            probe.culprit = b;
            probe.path = codeset_path::refused;
            return probe;
        }
    }
    int first_lead = -1;
    for (int b = 0x80; b < 0x100 && first_lead < 0; ++b)
        if (probe.kinds[b] == lone_byte::lead) first_lead = b;
    if (first_lead < 0) {
        probe.path = codeset_path::single_byte;
        return probe;
    }
    // Multi-byte: every low byte one character, the controls themselves,
    // so control sequences keep their meaning in the stream.
    for (int b = 0; b < 0x80; ++b) {
        const bool whole = probe.kinds[b] == lone_byte::character;
        const bool itself = whole && probe.utf8[b][0] == b && (b == 0 || probe.utf8[b][1] == 0);
        if (!whole || (is_control(static_cast<unsigned char>(b)) && !itself)) {
            probe.culprit = b;
            probe.path = codeset_path::refused;
            return probe;
        }
    }
    probe.path = codeset_path::multi_byte;
    return probe;
}

void refusal_reason(const codeset_probe& probe, char* text, int room) {
    const int b = probe.culprit;
    const bool low_waits = b >= 0 && b < 0x80 && probe.kinds[b] == lone_byte::lead;
    if (low_waits)
        std::snprintf(text, static_cast<std::size_t>(room),
                      "keeps a shift state or is not byte-oriented (byte 0x%02x alone is an "
                      "incomplete character): its text cannot share a stream with terminal "
                      "control sequences",
                      b);
    else
        std::snprintf(text, static_cast<std::size_t>(room),
                      "is multi-byte but not ASCII-compatible (byte 0x%02x does not stand for "
                      "itself): its text cannot share a stream with terminal control sequences",
                      b < 0 ? 0 : b);
}

void describe_refusal(const codeset_probe& probe, const char* codeset, char* line, int room) {
    char reason[400];
    refusal_reason(probe, reason, sizeof reason);
    std::snprintf(line, static_cast<std::size_t>(room), "Codeset %s %s\n", codeset, reason);
}

}  // namespace ttyxlat
