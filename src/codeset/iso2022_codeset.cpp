#include "codeset/iso2022_codeset.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "codeset/iso2022_shift.h"
#include "diagnostics/messages.h"
#include "tables/tables.h"

namespace ttyxlat {

namespace {

// Converts `bytes` from the initial state, without the flush (which would
// add the shift back to ASCII). True when all of them were taken; `produced`
// counts the output bytes.
bool convert_from_initial(const iconv_converter& converter, const char* bytes, std::size_t count,
                          unsigned char* output, std::size_t room, std::size_t& produced) {
    converter.reset();
    const conversion_result run = converter.convert_run(bytes, count, output, room);
    produced = run.made;
    converter.reset();
    return run.stop == conversion_stop::done;
}

// A designation the codeset defines converts alone to nothing; one it does
// not is refused or passes as text.
bool converts_to_nothing(const iconv_converter& converter, const char* bytes) {
    unsigned char output[32];
    std::size_t produced = 0;
    return convert_from_initial(converter, bytes, std::strlen(bytes), output, sizeof output, produced) &&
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

// The bytes that make a character of `set` decodable from the initial
// state: its designation (and SO for G1), and what goes before each
// character (a single shift for G2 and G3).
struct set_prefix {
    std::string before_all;
    std::string before_each;
};

bool prefix_for(const iso2022_codeset& codeset, charset set, set_prefix& prefix) {
    if (set == charset::codeset_initial) {
        prefix.before_all = invocation_of(g_slot::g1).once;
        return true;
    }
    for (int i = 0; i < designation_count; ++i) {
        if (!codeset.defines(i) || designations[i].set != set) continue;
        const slot_invocation invocation = invocation_of(designations[i].slot);
        prefix.before_all = std::string(designations[i].bytes) + invocation.once;
        prefix.before_each = invocation.each;
        return true;
    }
    return false;
}

// One character of the set alone.
utf8_cell convert_cell(const iconv_converter& converter, const set_prefix& prefix, const std::string& character) {
    const std::string input = prefix.before_all + prefix.before_each + character;
    unsigned char output[32];
    std::size_t produced = 0;
    if (!convert_from_initial(converter, input.data(), input.size(), output, sizeof output, produced)) {
        utf8_cell cell{};
        cell.bytes[0] = cell_invalid;
        return cell;
    }
    return cell_of_one_character(output, produced);
}

// A whole row of a double-byte set in one call; false when iconv refuses
// some of it or a character is not exactly one code point, and the row is
// then made cell by cell.
bool convert_row(const iconv_converter& converter, const set_prefix& prefix, int row, utf8_cell* cells) {
    std::string input = prefix.before_all;
    for (int column = 0; column < 94; ++column) {
        input += prefix.before_each;
        input += static_cast<char>(0x21 + row);
        input += static_cast<char>(0x21 + column);
    }
    unsigned char output[94 * 4 + 16];
    std::size_t produced = 0;
    if (!convert_from_initial(converter, input.data(), input.size(), output, sizeof output, produced)) return false;
    std::size_t at = 0;
    for (int column = 0; column < 94; ++column) {
        if (at >= produced) return false;
        const unsigned char first = output[at];
        const int length = utf8_length(first);
        if (length == 0 || first == 0 || at + static_cast<std::size_t>(length) > produced) return false;
        cells[column] = utf8_cell{};
        std::memcpy(cells[column].bytes, output + at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
    }
    return at == produced;
}

void build_cells(const iconv_converter& converter, const set_prefix& prefix, charset set,
                 std::vector<utf8_cell>& cells) {
    if (bytes_per_character(set) == 1) {
        cells.resize(96);
        for (int b = 0x20; b < 0x80; ++b) cells[static_cast<std::size_t>(b - 0x20)] =
            convert_cell(converter, prefix, std::string(1, static_cast<char>(b)));
        return;
    }
    cells.resize(94 * 94);
    for (int row = 0; row < 94; ++row) {
        utf8_cell* row_cells = &cells[static_cast<std::size_t>(row) * 94];
        if (convert_row(converter, prefix, row, row_cells)) continue;
        for (int column = 0; column < 94; ++column) {
            const char pair[2] = {static_cast<char>(0x21 + row), static_cast<char>(0x21 + column)};
            row_cells[column] = convert_cell(converter, prefix, std::string(pair, 2));
        }
    }
}

// ESC $ ( F is the long form of ESC $ F: the index of that short form
// when `index` is a long form, else -1.
int short_form_of(int index) {
    const char* bytes = designations[index].bytes;
    if (designation_lengths[static_cast<std::size_t>(index)] != 4 || bytes[1] != '$' || bytes[2] != '(') return -1;
    for (int i = 0; i < designation_count; ++i) {
        const char* other = designations[i].bytes;
        if (designation_lengths[static_cast<std::size_t>(i)] == 3 && other[1] == '$' && other[2] == bytes[3]) return i;
    }
    return -1;
}

}  // namespace

const designation* designation_of(const iso2022_codeset& codeset, g_slot slot, charset set) {
    for (int i = 0; i < designation_count; ++i)
        if (codeset.defines(i) && designations[i].slot == slot && designations[i].set == set) return &designations[i];
    return nullptr;
}

iso2022_codeset::iso2022_codeset(codeset_conversions conversions, const codeset_probe& probe)
    : conversions_(std::move(conversions)) {
    for (int i = 0; i < designation_count; ++i) {
        // iconv may know only the short form of a designation; the long
        // one means the same (iconv shows it as text).
        const int short_form = short_form_of(i);
        defined_[i] = converts_to_nothing(codeset_to_utf8(), designations[i].bytes) ||
                      (short_form >= 0 && short_form < i && defined_[short_form]);
        if (!defined_[i]) continue;
        // In memory order, as match_designation loads the text.
        const std::size_t length = designation_lengths[static_cast<std::size_t>(i)];
        unsigned char word[longest_designation] = {};
        unsigned char mask[longest_designation] = {};
        std::memcpy(word, designations[i].bytes, length);
        std::memset(mask, 0xFF, length);
        std::memcpy(&defined_words_[defined_count_], word, sizeof word);
        std::memcpy(&defined_masks_[defined_count_], mask, sizeof mask);
        defined_indexes_[defined_count_++] = static_cast<std::uint8_t>(i);
    }
    locking_shifts_ = probe.kinds[iso2022::shift_in] == lone_byte::nothing;
    if (locking_shifts_) {
        // A codeset that takes SO without a designation has a set in G1
        // from the start; one character of it shows its width.
        unsigned char output[32];
        std::size_t produced = 0;
        const std::string first_character = std::string(invocation_of(g_slot::g1).once) + "\x30\x21";
        if (convert_from_initial(codeset_to_utf8(), first_character.data(), first_character.size(), output,
                                 sizeof output, produced) &&
            produced > 0 && static_cast<std::size_t>(utf8_length(output[0])) == produced)
            initial_g1_ = charset::codeset_initial;
    }
    for (int set = static_cast<int>(charset::ascii); set < charset_count; ++set) {
        set_prefix prefix;
        if (prefix_for(*this, static_cast<charset>(set), prefix))
            build_cells(codeset_to_utf8(), prefix, static_cast<charset>(set), cells_[set]);
    }
    if (initial_g1_ == charset::codeset_initial) {
        set_prefix prefix;
        prefix_for(*this, charset::codeset_initial, prefix);
        build_cells(codeset_to_utf8(), prefix, charset::codeset_initial,
                    cells_[static_cast<int>(charset::codeset_initial)]);
    }
    // Whether the codeset's encoder repeats a G1..G3 designation after a
    // line end: if not, it is a header, sent once.
    for (const char* sample : shifted_samples) {
        const std::string twice = std::string(sample) + "\n" + sample;
        unsigned char output[64];
        std::size_t produced = 0;
        if (!convert_from_initial(utf8_to_codeset(), twice.data(), twice.size(), output, sizeof output, produced))
            continue;
        const std::string written(reinterpret_cast<const char*>(output), produced);
        for (int i = 0; i < designation_count; ++i) {
            if (!defined_[i] || designations[i].slot == g_slot::g0) continue;
            const int count = count_of(written, designations[i].bytes);
            if (count == 0) continue;
            keeps_designations_ = count == 1;
            return;
        }
    }
}

std::int32_t iso2022_codeset::table_bytes() const {
    std::size_t bytes = sizeof defined_;
    for (const std::vector<utf8_cell>& table : cells_) bytes += table.size() * sizeof(utf8_cell);
    return static_cast<std::int32_t>(bytes);
}

static_assert(sizeof(std::uint32_t) == longest_designation);

int match_designation(const iso2022_codeset& codeset, const unsigned char* bytes, int n) {
    // Called for every ESC in the text; only the codeset's own sequences
    // are compared. With four bytes at hand, each is one masked compare.
    const std::uint8_t* indexes = codeset.defined_indexes();
    if (n >= longest_designation) {
        std::uint32_t word;
        std::memcpy(&word, bytes, sizeof word);
        const std::uint32_t* words = codeset.defined_words();
        const std::uint32_t* masks = codeset.defined_masks();
        for (int k = 0; k < codeset.defined_count(); ++k)
            if ((word & masks[k]) == words[k]) return indexes[k];
        return -1;
    }
    bool may_become = false;
    for (int k = 0; k < codeset.defined_count(); ++k) {
        const int i = indexes[k];
        const char* sequence = designations[i].bytes;
        const int length = designation_lengths[static_cast<std::size_t>(i)];
        const int compared = n < length ? n : length;
        int same = 0;
        while (same < compared && bytes[same] == static_cast<unsigned char>(sequence[same])) ++same;
        if (same < compared) continue;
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
        warn_on(messages,
                "%s: esc( lines do not apply to the codeset %s, whose ESC ( sequences are its own; "
                "they are set aside",
                map_file, codeset);
    if (has_output || has_input)
        warn_on(messages,
                "%s: input, dead and output lines do not apply to the codeset %s; only its control "
                "lines are used",
                map_file, codeset);
}

}  // namespace ttyxlat
