/*
 * Builds a multi-byte codeset's lookup tables from the probe's results and trial conversions of
 * every lead with its possible trails, then tests sample text in both directions to tell whether
 * the codeset is UTF-8. The two functions at the end handle a map file's tables beside such a
 * codeset: warn_unused_map_lines has to read them before leave_input_to_converter clears the input
 * side.
 */
#include "codeset/multibyte_codeset.h"

#include <cstring>
#include <utility>

#include "bytes/bytes.h"
#include "diagnostics/messages.h"
#include "tables/tables.h"

namespace ttyxlat {

namespace {

// The pair's cell: its character when the two bytes are exactly one that
// fits, invalid when iconv refuses the lead with this trail, else "longer".
utf8_cell convert_pair(const iconv_converter& converter, unsigned char lead, unsigned char trail) {
    const unsigned char input[2] = {lead, trail};
    unsigned char output[16];
    const conversion_result done = converter.convert_whole(input, sizeof input, output, sizeof output);
    // Only a refusal with nothing taken makes the pair invalid. A pair that iconv wants more bytes
    // for, or stops inside, stays open as cell_longer.
    if (done.taken != sizeof input) {
        utf8_cell cell{};
        cell.bytes[0] = done.stop == conversion_stop::invalid_input && done.taken == 0 ? cell_invalid : cell_longer;
        return cell;
    }
    return cell_of_one_character(output, done.made);
}

// Text that any codeset but UTF-8 changes or refuses: é, 日, 😀.
constexpr char utf8_sample[] = "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";

bool converts_unchanged(const iconv_converter& converter) {
    constexpr std::size_t length = sizeof utf8_sample - 1;
    char output[32];
    const conversion_result done = converter.convert_whole(utf8_sample, length, output, sizeof output);
    converter.reset();
    return done.taken == length && done.made == length && std::memcmp(output, utf8_sample, length) == 0;
}

}  // namespace

// The first byte's length must account for the whole count: a two-byte letter with a two-byte
// combining mark fits in four bytes but is two characters, so it becomes cell_longer. NUL does
// too, since a first byte of 0 would read as cell_invalid.
utf8_cell cell_of_one_character(const unsigned char* utf8, std::size_t count) {
    utf8_cell cell{};
    if (count == 0 || utf8[0] == 0 || static_cast<std::size_t>(utf8_length(utf8[0])) != count) {
        cell.bytes[0] = cell_longer;
        return cell;
    }
    std::memcpy(cell.bytes, utf8, count);
    return cell;
}

multibyte_codeset::multibyte_codeset(codeset_conversions conversions, const codeset_probe& probe)
    : conversions_(std::move(conversions)) {
    int leads = 0;
    for (int b = 0; b < 256; ++b) {
        kinds_[b] = probe.kinds[b];
        std::memcpy(lone_[b].bytes, probe.utf8[b], sizeof lone_[b].bytes);
        // Leads are numbered in byte order, so the third one has row 2 and its pairs start at
        // index 512.
        row_of_[b] = kinds_[b] == lone_byte::lead ? leads++ : -1;
    }
    // New cells are all zero, which is cell_invalid; the control trails skipped below keep that
    // value.
    rows_.resize(static_cast<std::size_t>(leads) * 256);
    for (int lead = 0; lead < 256; ++lead) {
        if (row_of_[lead] < 0) continue;
        utf8_cell* row = &rows_[static_cast<std::size_t>(row_of_[lead]) * 256];
        for (int trail = 0; trail < 256; ++trail) {
            // A control byte cuts a character before any pair is looked up.
            if (is_control(static_cast<unsigned char>(trail))) continue;
            row[trail] = convert_pair(codeset_to_utf8(), static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail));
        }
    }
    // The converter stays open for the relay, so nothing of the trial pairs may remain in it.
    codeset_to_utf8().reset();
    is_utf8_ = converts_unchanged(codeset_to_utf8()) && converts_unchanged(utf8_to_codeset());
}

// Each lead adds 256 cells of 4 bytes: with 10 leads, 1024 + 10240 = 11264. kinds_ and row_of_ are
// not counted.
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
        // A byte counts as unmapped when no sequence continues from it and the low byte of its
        // output is the byte itself.
        has_input |= node.next != nullptr || (node.out & 0xFF) != b;
    }
    if (!has_output && !has_input) return;
    warn_on(messages,
            "%s: input, dead and output lines do not apply to the multi-byte codeset %s; "
            "only its control and esc( lines are used",
            map_file, codeset);
}

}  // namespace ttyxlat
