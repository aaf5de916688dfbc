#include "codeset/iso2022_codeset.h"

#include <cstring>
#include <string>

#include "tables/tables.h"

namespace ttyxlat {

namespace {

void reset(iconv_t descriptor) { iconv(descriptor, nullptr, nullptr, nullptr, nullptr); }

// Converts `bytes` from the initial state. True when all of them were taken;
// `produced` counts the output bytes.
bool convert_from_initial(iconv_t descriptor, const char* bytes, std::size_t count, char* output,
                          std::size_t room, std::size_t& produced) {
    reset(descriptor);
    std::string input(bytes, count);
    char* input_at = input.data();
    std::size_t input_left = count;
    char* output_at = output;
    std::size_t output_left = room;
    const std::size_t result = iconv(descriptor, &input_at, &input_left, &output_at, &output_left);
    produced = room - output_left;
    reset(descriptor);
    return result != static_cast<std::size_t>(-1) && input_left == 0;
}

// A designation the codeset defines converts alone to nothing; one it does
// not is refused or passes as text.
bool converts_to_nothing(iconv_t descriptor, const char* bytes) {
    char output[32];
    std::size_t produced = 0;
    return convert_from_initial(descriptor, bytes, std::strlen(bytes), output, sizeof output, produced) &&
           produced == 0;
}

// Characters that some codesets of the family write through a G1
// designation: Korean, Chinese.
constexpr const char* shifted_samples[] = {"\xEA\xB0\x80", "\xE4\xB8\xAD"};

int count_of(const std::string& text, const char* part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

int bytes_per_character(charset set) {
    switch (set) {
    case charset::none:
        return 0;
    case charset::ascii:
    case charset::jis_roman:
    case charset::jis_katakana:
    case charset::latin1_upper:
    case charset::greek_upper:
        return 1;
    default:
        return 2;
    }
}

bool has_96_characters(charset set) { return set == charset::latin1_upper || set == charset::greek_upper; }

iso2022_codeset::iso2022_codeset(iconv_t codeset_to_utf8, iconv_t utf8_to_codeset, const codeset_probe& probe)
    : codeset_to_utf8_(codeset_to_utf8), utf8_to_codeset_(utf8_to_codeset) {
    for (int i = 0; i < designation_count; ++i)
        defined_[i] = converts_to_nothing(codeset_to_utf8_, designations[i].bytes);
    locking_shifts_ = probe.kinds[iso2022::shift_in] == lone_byte::nothing;
    if (locking_shifts_) {
        // A codeset that takes SO without a designation has a set in G1
        // from the start; one character of it shows its width.
        char output[32];
        std::size_t produced = 0;
        if (convert_from_initial(codeset_to_utf8_, "\x0E\x30\x21", 3, output, sizeof output, produced) &&
            produced > 0 && static_cast<std::size_t>(utf8_length(static_cast<unsigned char>(output[0]))) == produced)
            initial_g1_ = charset::codeset_initial;
    }
    // Whether the codeset's encoder repeats a G1..G3 designation after a
    // line end: if not, it is a header, sent once.
    for (const char* sample : shifted_samples) {
        const std::string twice = std::string(sample) + "\n" + sample;
        char output[64];
        std::size_t produced = 0;
        if (!convert_from_initial(utf8_to_codeset_, twice.data(), twice.size(), output, sizeof output, produced))
            continue;
        const std::string written(output, produced);
        for (int i = 0; i < designation_count; ++i) {
            if (!defined_[i] || designations[i].slot == g_slot::g0) continue;
            const int count = count_of(written, designations[i].bytes);
            if (count == 0) continue;
            keeps_designations_ = count == 1;
            return;
        }
    }
}

iso2022_codeset::~iso2022_codeset() {
    iconv_close(codeset_to_utf8_);
    iconv_close(utf8_to_codeset_);
}

std::int32_t iso2022_codeset::table_bytes() const { return static_cast<std::int32_t>(sizeof defined_); }

int match_designation(const iso2022_codeset& codeset, const unsigned char* bytes, int n) {
    bool may_become = false;
    for (int i = 0; i < designation_count; ++i) {
        if (!codeset.defines(i)) continue;
        const char* sequence = designations[i].bytes;
        const int length = static_cast<int>(std::strlen(sequence));
        const int compared = n < length ? n : length;
        if (std::memcmp(bytes, sequence, static_cast<std::size_t>(compared)) != 0) continue;
        if (n >= length) return i;
        may_become = true;
    }
    return may_become ? -2 : -1;
}

void warn_map_lines_set_aside(const translation_tables& tables, const char* map_file, const char* codeset,
                              std::FILE* messages) {
    if (!map_file) return;
    bool has_output = false;
    if (tables.output_table)
        for (const table_string& string : *tables.output_table) has_output |= string.present();
    bool has_input = tables.input_mapping != 0 || tables.dead_key != 0;
    for (int b = 0; b < 256; ++b) {
        const input_node& node = tables.root_input_table.entries[b];
        has_input |= node.next != nullptr || (node.out & 0xFF) != b;
    }
    if (tables.escape_table)
        std::fprintf(messages,
                     "%s: esc( lines do not apply to the codeset %s, whose ESC ( sequences are its own; "
                     "they are set aside\n",
                     map_file, codeset);
    if (has_output || has_input)
        std::fprintf(messages,
                     "%s: input, dead and output lines do not apply to the codeset %s; only its control "
                     "lines are used\n",
                     map_file, codeset);
}

}  // namespace ttyxlat
