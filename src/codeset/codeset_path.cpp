#include "codeset/codeset_path.h"

#include <cstdio>
#include <cstring>

#include "bytes/bytes.h"

namespace ttyxlat {

namespace {

constexpr unsigned char shift_out = 0x0E;
constexpr unsigned char shift_in = 0x0F;

// Room for the several characters one byte may stand for (TSCII's longest
// is four Tamil letters, twelve bytes of UTF-8).
constexpr int lone_room = 32;

lone_byte convert_alone(const iconv_converter& converter, unsigned char b, unsigned char (&utf8)[4]) {
    std::memset(utf8, 0, sizeof utf8);
    char output[lone_room];
    // A converter that holds a character back (to see whether the next
    // combines with it) hands it over when flushed.
    const conversion_result done = converter.convert_whole(&b, 1, output, sizeof output);
    if (done.taken == 0) {
        switch (done.stop) {
        case conversion_stop::incomplete_input:
            return lone_byte::lead;
        case conversion_stop::output_full:
            return lone_byte::several;
        case conversion_stop::invalid_input:
        case conversion_stop::done:
            break;
        }
        return lone_byte::invalid;
    }
    const std::size_t count = done.made;
    if (count == 0) return lone_byte::nothing;
    const unsigned char first = static_cast<unsigned char>(output[0]);
    if (static_cast<std::size_t>(utf8_length(first)) != count || (first == 0 && b != 0))
        return lone_byte::several;
    std::memcpy(utf8, output, count);
    return lone_byte::character;
}

// ESC waits for the rest of a designation, while every printable ASCII byte
// stands for itself from the initial state: text and terminal control
// sequences can share the stream, the decoder telling the codeset's
// sequences from the terminal's and passing control bytes itself. SO and SI
// may wait, convert to nothing or be refused alone: their meaning depends on
// designations.
bool keeps_state_in_escapes(const codeset_probe& probe) {
    if (probe.kinds[escape_byte] != lone_byte::lead) return false;
    for (int b = 0x20; b < 0x7F; ++b)
        if (!stands_for_itself(probe, static_cast<unsigned char>(b))) return false;
    return true;
}

bool converts_alone(const codeset_probe& probe, unsigned char b) {
    return probe.kinds[b] == lone_byte::character || probe.kinds[b] == lone_byte::nothing;
}

// SO, a byte pair, SI read as one text differ from the same bytes read one
// by one: SO opens a double-byte state (the EBCDIC double-byte codesets),
// which a byte-by-byte probe cannot see, as each byte alone converts. The
// pairs are the double-byte space of EBCDIC and of ISO 2022's 94x94 sets.
bool shifts_with_so_si(const iconv_converter& codeset_to_utf8, const codeset_probe& probe) {
    if (!converts_alone(probe, shift_out) || !converts_alone(probe, shift_in)) return false;
    const unsigned char pairs[][2] = {{0x40, 0x40}, {0x21, 0x21}};
    for (const auto& pair : pairs) {
        if (!converts_alone(probe, pair[0]) || !converts_alone(probe, pair[1])) continue;
        const unsigned char text[4] = {shift_out, pair[0], pair[1], shift_in};
        unsigned char one_by_one[4 * 4];
        int expected = 0;
        for (const unsigned char b : text) {
            if (probe.kinds[b] == lone_byte::nothing) continue;
            const int length = utf8_length(probe.utf8[b][0]);
            std::memcpy(one_by_one + expected, probe.utf8[b], static_cast<std::size_t>(length));
            expected += length;
        }
        unsigned char together[lone_room];
        const int count = convert_from_initial_state(codeset_to_utf8, text, sizeof text, together, sizeof together);
        if (count != expected || std::memcmp(together, one_by_one, static_cast<std::size_t>(expected)) != 0)
            return true;
    }
    return false;
}

codeset_probe& refuse(codeset_probe& probe, codeset_refusal why, int culprit) {
    probe.path = codeset_path::refused;
    probe.refusal = why;
    probe.culprit = culprit;
    return probe;
}

}  // namespace

bool stands_for_itself(const codeset_probe& probe, unsigned char b) {
    // NUL's UTF-8 is NUL, which also pads the others.
    return probe.kinds[b] == lone_byte::character && probe.utf8[b][0] == b && (b == 0 || probe.utf8[b][1] == 0);
}

int convert_from_initial_state(const iconv_converter& codeset_to_utf8, const unsigned char* bytes, int length,
                               unsigned char* out, int room) {
    const conversion_result done =
        codeset_to_utf8.convert_whole(bytes, static_cast<std::size_t>(length), out, static_cast<std::size_t>(room));
    codeset_to_utf8.reset();
    return done.stop == conversion_stop::done ? static_cast<int>(done.made) : -1;
}

codeset_probe probe_codeset(const iconv_converter& codeset_to_utf8) {
    codeset_probe probe;
    for (int b = 0; b < 256; ++b)
        probe.kinds[b] = convert_alone(codeset_to_utf8, static_cast<unsigned char>(b), probe.utf8[b]);
    codeset_to_utf8.reset();

    if (keeps_state_in_escapes(probe)) {
        probe.path = codeset_path::stateful;
        return probe;
    }
    // Any other low byte that waits for more is a shift (UTF-7's +) or half
    // of a wide unit (UTF-16, UTF-32).
    for (int b = 0; b < 0x80; ++b)
        if (probe.kinds[b] == lone_byte::lead) return refuse(probe, codeset_refusal::low_byte_waits, b);
    if (shifts_with_so_si(codeset_to_utf8, probe)) return refuse(probe, codeset_refusal::shifts_with_so_si, -1);
    // The terminal's controls pass the filters as they are: they must mean
    // what they mean in ASCII.
    for (int b = 0; b < 0x80; ++b)
        if (is_terminal_control(static_cast<unsigned char>(b)) && !stands_for_itself(probe, static_cast<unsigned char>(b)))
            return refuse(probe, codeset_refusal::control_bytes, b);

    int first_lead = -1;
    for (int b = 0x80; b < 0x100 && first_lead < 0; ++b)
        if (probe.kinds[b] == lone_byte::lead) first_lead = b;
    if (first_lead < 0) {
        // Terminal sequences are made of the printable bytes, which the
        // per-byte tables cannot tell from text. Other C0 bytes may stand
        // for letters (VISCII): the tables translate those.
        for (int b = 0x20; b < 0x7F; ++b)
            if (!stands_for_itself(probe, static_cast<unsigned char>(b)))
                return refuse(probe, codeset_refusal::printable_bytes, b);
        probe.path = codeset_path::single_byte;
        return probe;
    }
    // Multi-byte: the streaming converters pass every byte below 0x80 that
    // is not part of a character as it is, so each must be one character and
    // the controls themselves. (Shift_JIS's 0x5C is a yen sign that serves
    // as the backslash: it passes as the backslash.)
    for (int b = 0; b < 0x80; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        if (probe.kinds[b] != lone_byte::character || (is_control(byte) && !stands_for_itself(probe, byte)))
            return refuse(probe, codeset_refusal::low_byte_not_ascii, b);
    }
    probe.path = codeset_path::multi_byte;
    return probe;
}

void refusal_reason(const codeset_probe& probe, char* text, int room) {
    const std::size_t size = static_cast<std::size_t>(room);
    const int b = probe.culprit < 0 ? 0 : probe.culprit;
    switch (probe.refusal) {
    case codeset_refusal::low_byte_waits:
        std::snprintf(text, size,
                      "keeps a shift state or is not byte-oriented (byte 0x%02x alone is an "
                      "incomplete character): its text cannot share a stream with terminal "
                      "control sequences",
                      b);
        return;
    case codeset_refusal::shifts_with_so_si:
        std::snprintf(text, size, "shifts with SO/SI");
        return;
    case codeset_refusal::control_bytes:
        std::snprintf(text, size, "its control bytes are not ASCII's");
        return;
    case codeset_refusal::printable_bytes:
        std::snprintf(text, size, "its printable bytes are not ASCII's (0x%02x), and terminal sequences are made of them",
                      b);
        return;
    case codeset_refusal::low_byte_not_ascii:
    case codeset_refusal::none:
        break;
    }
    std::snprintf(text, size,
                  "is multi-byte but not ASCII-compatible (byte 0x%02x does not stand for "
                  "itself): its text cannot share a stream with terminal control sequences",
                  b);
}

void describe_refusal(const codeset_probe& probe, const char* codeset, char* line, int room) {
    char reason[400];
    refusal_reason(probe, reason, sizeof reason);
    std::snprintf(line, static_cast<std::size_t>(room), "Codeset %s refused: %s", codeset, reason);
}

}  // namespace ttyxlat
