/*
 * Builds the translation tables and walks typed bytes through them. init_tables comes first, as it
 * provides the output table that load_tables writes into. load_tables then hands over to
 * load_map_file or fills in the built-in trivial strings. Child tables and strings live in deques
 * that only grow at the end, so the raw pointers kept in nodes and entries stay valid. step_input
 * follows those nodes one byte at a time, keeping its place in the caller's cursor.
 */
#include "tables/tables.h"

#include <cstring>
#include <limits>

#include "tables/map_loader.h"

namespace ttyxlat {

input_table* translation_tables::new_input_table() { return &child_tables_.emplace_back(); }

string_table* translation_tables::new_string_table() { return &string_tables_.emplace_back(); }

unsigned char* translation_tables::new_buffer(std::size_t size) {
    return buffers_.emplace_back(size, static_cast<unsigned char>(0)).data();
}

table_string translation_tables::new_string(const unsigned char* bytes, std::size_t count) {
    // The extra zeroed byte is the terminator make_string's strlen needs: bytes 41 00 42 give
    // length 1, and count 0 gives a present but empty string.
    unsigned char* buffer = new_buffer(count + 1);
    if (count > 0) std::memcpy(buffer, bytes, count);
    return make_string(buffer);
}

table_string make_string(const unsigned char* bytes) {
    return table_string{bytes, std::strlen(reinterpret_cast<const char*>(bytes))};
}

input_node copy_input_node(translation_tables& tables, const input_node& node) {
    input_node copy = node;
    if (node.next) {
        copy.next = tables.new_input_table();
        // Recursion ends at entries without a next table, so the trie must have no cycles.
        for (int b = 0; b < 256; ++b) copy.next->entries[b] = copy_input_node(tables, node.next->entries[b]);
    }
    return copy;
}

void add_table_bytes(translation_tables& tables, std::int64_t bytes) {
    // Summed in 64 bits so the cap can be applied before narrowing: 2147483000 + 2048 is stored as
    // 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(tables.table_bytes) + bytes;
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    tables.table_bytes = static_cast<std::int32_t>(sum < most ? sum : most);
}

void init_tables(translation_tables& tables) {
    tables.table_bytes += 2048;
    if (!tables.output_table) tables.output_table = tables.new_string_table();
    reset_root_input_table(tables);
}

void reset_root_input_table(translation_tables& tables) {
    for (int b = 0; b < 256; ++b) tables.root_input_table.entries[b] = input_node{nullptr, b};
    // Plain identity would give byte 0 an out of 0, which step_input's callers read as nothing to
    // emit.
    tables.root_input_table.entries[0].out = typed_nul_out;
}

map_load_result load_tables(translation_tables& tables, const char* map_file, const char* config_dir,
                            std::FILE* messages, map_naming naming) {
    if (map_file) {
        const missing_map missing =
            naming == map_naming::implied ? missing_map::not_found : missing_map::fails;
        const map_load_result result = load_map_file(tables, map_file, config_dir, messages, missing);
        if (result != map_load_result::not_found) return result;
    }
    // The trivial table: bytes below 128 map to themselves, so only NUL,
    // whose string is empty, is removed from the shell's output. A codeset's
    // letters at C0 positions (VISCII) go over it later
    // (codeset/codeset_overlay.h).
    for (int b = 0; b < 128; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        // Entries already present keep their strings.
        if (!(*tables.output_table)[byte].present()) (*tables.output_table)[byte] = tables.new_string(&byte, 1);
    }
    tables.trivial_table = true;
    tables.table_bytes += 256;
    return map_load_result::loaded;
}

bool breaks_sequence(const input_cursor& cursor, unsigned char b) {
    if (cursor.at_root()) return false;
    const input_node& node = (*cursor.table)[b];
    return !node.next && node.out == 0;
}

int step_input(const translation_tables& tables, input_cursor& cursor, unsigned char b) {
    // The byte that breaks a sequence is not lost: a dead key followed by
    // Enter still gives Enter.
    const input_node* node = cursor.at_root() || breaks_sequence(cursor, b) ? &tables.root_input_table[b]
                                                                             : &(*cursor.table)[b];
    // A finished sequence has a null next, which puts the cursor back at the root.
    cursor.table = node->next;
    return node->next ? 0 : node->out;
}

}  // namespace ttyxlat
