#include "codeset/terminal_composition.h"

#include <cstring>
#include <vector>

#include "bytes/staging.h"
#include "bytes/utf8.h"

namespace ttyxlat {
namespace {

// `string` in the terminal's codeset, appended to `out`; false when it is
// not whole, valid UTF-8.
bool encode_string(const table_string& string, terminal_codeset& terminal, std::vector<unsigned char>& out) {
    const unsigned char* const bytes = string.bytes;
    const int n = static_cast<int>(string.length);
    unsigned char encoded[terminal_codeset::most_bytes];
    for (int i = 0; i < n;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {  // passes unchanged, as terminal_output passes it
            out.push_back(b);
            ++i;
            continue;
        }
        const utf8_lead lead = classify_utf8_lead(b);
        if (lead.length == 0 || i + lead.length > n || !valid_utf8_rest(bytes + i, lead)) return false;
        const int count = terminal.encode(bytes + i, lead.length, encoded);
        out.insert(out.end(), encoded, encoded + count);
        i += lead.length;
    }
    return true;
}

// Every present string of `from` encoded into `to`, a table of `composed`.
// Absent entries stay absent.
bool compose_table(const string_table& from, terminal_codeset& terminal, translation_tables& composed,
                   string_table& to) {
    std::vector<unsigned char> encoded;
    for (int c = 0; c < 256; ++c) {
        const table_string& string = from[c];
        if (!string.present()) continue;
        encoded.clear();
        if (!encode_string(string, terminal, encoded)) return false;
        if (encoded.size() >= static_cast<std::size_t>(staging_limit)) return false;
        // Set by hand: an encoded string may hold a NUL that make_string
        // would stop at.
        unsigned char* const bytes = composed.new_buffer(encoded.size() + 1);
        if (!encoded.empty()) std::memcpy(bytes, encoded.data(), encoded.size());
        to[c] = table_string{bytes, encoded.size()};
    }
    return true;
}

}  // namespace

bool compose_terminal_tables(const translation_tables& tables, terminal_codeset& terminal,
                             translation_tables& composed) {
    // Without an output table every byte is absent, the high ones too.
    if (!tables.output_table) return false;
    const string_table& output = *tables.output_table;
    for (int c = 0x80; c < 256; ++c)
        if (!output[c].present()) return false;
    composed.output_table = composed.new_string_table();
    if (!compose_table(output, terminal, composed, *composed.output_table)) return false;
    return compose_escape_table(tables, terminal, composed);
}

bool compose_escape_table(const translation_tables& tables, terminal_codeset& terminal,
                          translation_tables& composed) {
    if (tables.escape_table) {
        composed.escape_table = composed.new_string_table();
        if (!compose_table(*tables.escape_table, terminal, composed, *composed.escape_table)) return false;
    }
    composed.map_off_char = tables.map_off_char;
    composed.map_on_char = tables.map_on_char;
    return true;
}

}  // namespace ttyxlat
