#include "codeset/multibyte_codeset.h"

#include <cerrno>
#include <cstring>

#include "bytes/bytes.h"
#include "tables/tables.h"

namespace ttyxlat {

namespace {

void reset(iconv_t descriptor) { iconv(descriptor, nullptr, nullptr, nullptr, nullptr); }

// One call of iconv on `count` bytes from a reset state, into `output`.
struct conversion {
    bool failed;
    int error;                 // errno when it failed
    std::size_t input_left;    // bytes not taken
    std::size_t output_left;   // room not used
};

conversion convert_from_reset(iconv_t descriptor, const char* bytes, std::size_t count, char* output,
                              std::size_t room) {
    reset(descriptor);
    char input[16];
    std::memcpy(input, bytes, count);
    char* input_at = input;
    std::size_t input_left = count;
    char* output_at = output;
    std::size_t output_left = room;
    const bool failed = iconv(descriptor, &input_at, &input_left, &output_at, &output_left) ==
                        static_cast<std::size_t>(-1);
    const int error = errno;
    // A converter that holds a character back hands it over when flushed.
    if (!failed) iconv(descriptor, nullptr, nullptr, &output_at, &output_left);
    return {failed, error, input_left, output_left};
}

// The pair's cell: its character when the two bytes are exactly one that
// fits, invalid when iconv refuses the lead with this trail, else "longer".
utf8_cell convert_pair(iconv_t descriptor, unsigned char lead, unsigned char trail) {
    utf8_cell cell{};
    const char input[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char output[16];
    const conversion done = convert_from_reset(descriptor, input, sizeof input, output, sizeof output);
    if (done.failed) {
        cell.bytes[0] = done.error == EILSEQ && done.input_left == sizeof input ? cell_invalid : cell_longer;
        return cell;
    }
    const std::size_t count = sizeof output - done.output_left;
    const unsigned char first = static_cast<unsigned char>(output[0]);
    if (count == 0 || first == 0 || static_cast<std::size_t>(utf8_length(first)) != count) {
        cell.bytes[0] = cell_longer;
        return cell;
    }
    std::memcpy(cell.bytes, output, count);
    return cell;
}

// Text that any codeset but UTF-8 changes or refuses: é, 日, 😀.
constexpr char utf8_sample[] = "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";

bool converts_unchanged(iconv_t descriptor) {
    constexpr std::size_t length = sizeof utf8_sample - 1;
    char output[32];
    const conversion done = convert_from_reset(descriptor, utf8_sample, length, output, sizeof output);
    reset(descriptor);
    return !done.failed && done.input_left == 0 && sizeof output - done.output_left == length &&
           std::memcmp(output, utf8_sample, length) == 0;
}

}  // namespace

multibyte_codeset::multibyte_codeset(iconv_t codeset_to_utf8, iconv_t utf8_to_codeset,
                                     const codeset_probe& probe)
    : codeset_to_utf8_(codeset_to_utf8), utf8_to_codeset_(utf8_to_codeset) {
    int leads = 0;
    for (int b = 0; b < 256; ++b) {
        kinds_[b] = probe.kinds[b];
        std::memcpy(lone_[b].bytes, probe.utf8[b], sizeof lone_[b].bytes);
        row_of_[b] = kinds_[b] == lone_byte::lead ? leads++ : -1;
    }
    rows_.resize(static_cast<std::size_t>(leads) * 256);
    for (int lead = 0; lead < 256; ++lead) {
        if (row_of_[lead] < 0) continue;
        utf8_cell* row = &rows_[static_cast<std::size_t>(row_of_[lead]) * 256];
        for (int trail = 0; trail < 256; ++trail) {
            // A control byte cuts a character before any pair is looked up.
            if (is_control(static_cast<unsigned char>(trail))) continue;
            row[trail] = convert_pair(codeset_to_utf8_, static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail));
        }
    }
    reset(codeset_to_utf8_);
    is_utf8_ = converts_unchanged(codeset_to_utf8_) && converts_unchanged(utf8_to_codeset_);
}

multibyte_codeset::~multibyte_codeset() {
    iconv_close(codeset_to_utf8_);
    iconv_close(utf8_to_codeset_);
}

std::int32_t multibyte_codeset::table_bytes() const {
    return static_cast<std::int32_t>(sizeof lone_ + rows_.size() * sizeof(utf8_cell));
}

void leave_input_to_converter(translation_tables& tables) {
    reset_root_input_table(tables);
    for (int b = 0x80; b < 0x100; ++b) tables.root_input_table.entries[b] = input_node{};
    tables.input_set_by_map.fill(false);
    tables.input_mapping = false;
    tables.dead_key = 0;
}

void warn_unused_map_lines(const translation_tables& tables, const char* map_file,
                           const char* codeset, std::FILE* messages) {
    if (!map_file) return;
    bool has_output = false;
    if (tables.output_table)
        for (const table_string& string : *tables.output_table) has_output |= string.present();
    bool has_input = tables.input_mapping || tables.dead_key != 0;
    for (int b = 0; b < 256; ++b) {
        const input_node& node = tables.root_input_table.entries[b];
        has_input |= node.next != nullptr || (node.out & 0xFF) != b;
    }
    if (!has_output && !has_input) return;
    std::fprintf(messages,
                 "ttyxlat: %s: input, dead and output lines do not apply to the multi-byte codeset %s; "
                 "only its control and esc( lines are used\n",
                 map_file, codeset);
}

}  // namespace ttyxlat
