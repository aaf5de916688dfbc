// The translation tables: the input trie for typed bytes, the output and
// escape tables for the shell's output, and the two control bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

namespace ttyxlat {

struct input_table;

struct input_node {
    input_table* next = nullptr;  // set: this byte begins or continues a sequence
    std::int32_t out = 0;         // low 8 bits: the byte to emit; 0 emits nothing
                                  // (0x100 emits a NUL)
};

// The out value of the root identity entry of byte 0: not 0, so a typed NUL
// reaches the shell, and its low 8 bits are the NUL.
constexpr std::int32_t typed_nul_out = 0x100;

struct input_table {
    std::array<input_node, 256> entries{};

    input_node& operator[](unsigned char b) { return entries[b]; }
    const input_node& operator[](unsigned char b) const { return entries[b]; }
};

// One entry of the output or escape table. An absent entry (bytes == nullptr)
// passes its byte through; a present one replaces it by `length` bytes, which
// may be 0. The bytes are NUL-terminated and `length` stops at the first NUL.
struct table_string {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;

    bool present() const { return bytes != nullptr; }
};

using string_table = std::array<table_string, 256>;

// All the tables of one process. As load_tables leaves them they hold what
// the map file says (or the built-in trivial table, or nothing) and nothing
// else; a codeset's strings and trie stay with the shell's codec
// (codeset/shell_codec.h) until codeset/codeset_overlay.h puts the map over
// them once at start-up, which makes these the tables the session runs with.
// The storage members own every child table,
// escape table and string ever made: a replaced one is dropped from the
// tables but stays allocated, as nothing is released before the process ends.
struct translation_tables {
    input_table root_input_table{};
    string_table* output_table = nullptr;
    string_table* escape_table = nullptr;
    unsigned char map_off_char = 0;
    unsigned char map_on_char = 0;
    unsigned char dead_key = 0;
    bool input_mapping = false;  // a map file's "input" line was read: typed bytes are translated
    // Root entries that a map file's input section set (an input line or a
    // dead key). Under -u those from 0x80 up are walked as the map says
    // instead of being taken for the start of a UTF-8 character.
    std::array<bool, 256> input_set_by_map{};
    // The output table is the built-in trivial table, not a map's: a
    // codeset's strings go over it, where they go under a map's lines.
    bool trivial_table = false;
    std::int32_t table_bytes = 0;
    translation_tables() = default;
    translation_tables(const translation_tables&) = delete;
    translation_tables& operator=(const translation_tables&) = delete;

    // Allocation helpers. They do not touch table_bytes: each caller counts
    // what its own rules say.
    input_table* new_input_table();
    string_table* new_string_table();
    // A new string of `count` bytes plus a terminator; its length stops at
    // the first NUL among the bytes.
    table_string new_string(const unsigned char* bytes, std::size_t count);
    // A new zeroed buffer of `size` bytes for callers that fill a string in
    // place; make_string turns a filled buffer into an entry.
    unsigned char* new_buffer(std::size_t size);

private:
    std::deque<input_table> child_tables_;
    std::deque<string_table> string_tables_;
    std::deque<std::vector<unsigned char>> buffers_;
};

// Builds a table entry from a NUL-terminated buffer owned by the tables.
table_string make_string(const unsigned char* bytes);

// `node`, with every table it leads on to copied into `tables`' storage.
input_node copy_input_node(translation_tables& tables, const input_node& node);

// Adds to the banner's count, which stops at the largest int32 instead of
// overflowing (a map file of thousands of "dead" or "esc(" lines).
void add_table_bytes(translation_tables& tables, std::int64_t bytes);

// Root identity (byte 0 as typed_nul_out), empty output table;
// table_bytes + 2048.
void init_tables(translation_tables& tables);

// The root input table as init_tables leaves it: every byte typed alone is
// sent as itself, no sequence begins. Counts no bytes.
void reset_root_input_table(translation_tables& tables);

// How the map file came to be named. A defaults line that names none
// implies "trivial.map"; when that does not exist, the built-in trivial
// table serves without a word.
enum class map_naming { explicit_name, implied };

// What loading the tables, or a map file, came to.
enum class map_load_result {
    loaded,
    failed,     // after a message
    not_found,  // a map file asked for with missing_map::not_found exists nowhere
};

// The trivial output table (bytes 0..127 map to themselves, 0 to nothing;
// trivial_table set) when no map file is named, or an implied one does not
// exist; otherwise the
// result of load_map_file: loaded or failed. Map-file messages go to
// `messages`.
map_load_result load_tables(translation_tables& tables, const char* map_file, const char* config_dir,
                            std::FILE* messages, map_naming naming = map_naming::explicit_name);

// Where a walk of typed bytes stands in the input trie. It belongs to
// whoever walks (the input pipeline), not to the tables, which stay
// read-only while the relay runs.
struct input_cursor {
    const input_table* table = nullptr;  // null: at the root

    bool at_root() const { return table == nullptr; }
};

// True when the cursor stands inside a sequence and its table has no entry
// for b: b ends the sequence there.
bool breaks_sequence(const input_cursor& cursor, unsigned char b);

// One step of the input walk: the byte to emit in the low 8 bits of a
// non-zero result, or 0 for nothing. A byte that breaks a sequence is walked
// again from the root, as if typed alone; the bytes held before it are the
// caller's to send (the input pipeline sends them as typed).
int step_input(const translation_tables& tables, input_cursor& cursor, unsigned char b);

}  // namespace ttyxlat
