#include "tables/map_loader.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/messages.h"
#include "tables/map_line_reader.h"

namespace ttyxlat {

namespace {

constexpr std::size_t max_values = 99;
// Past this many warnings for one file, only their number is told.
constexpr int warnings_shown = 10;
// The path under the configuration directory holds at most 32766 bytes.
constexpr std::size_t path_buffer_size = 32768;
constexpr std::size_t max_path_length = path_buffer_size - 2;
constexpr std::int32_t input_table_bytes = 4096;
constexpr std::int32_t escape_table_bytes = 4096;

// The process never selects a locale, so the classes are those of the POSIX
// locale; bytes 0x80..0xFF belong to none of them.
bool is_white_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}


unsigned char byte_at(const char* text) { return static_cast<unsigned char>(*text); }

int digit_value(unsigned char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The low 8 bits of the number formed by the leading digits, however many
// there are; 0 when there is none. Working modulo 256 keeps long numbers from
// overflowing.
unsigned char read_number(const char* text, int base) {
    unsigned value = 0;
    for (int digit; (digit = digit_value(byte_at(text), base)) >= 0; ++text) {
        value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(digit)) & 0xFFu;
    }
    return static_cast<unsigned char>(value);
}

// A number read the way scanf reads "%x" or "%o": an optional sign, for
// base 16 an optional 0x or 0X of its own, then the digits; a negative
// number gives the low 8 bits of its two's complement, as -1 gives 255.
unsigned char read_scanned_number(const char* text, int base) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        digit_value(byte_at(text + 2), 16) >= 0)
        text += 2;
    unsigned value = read_number(text, base);
    return static_cast<unsigned char>(negative ? (256u - value) & 0xFFu : value);
}

// From the end of a token: the first byte that is not white space, or none
// when the line ends first.
const char* skip_white_space(const char* text) {
    while (is_white_space(byte_at(text))) ++text;
    return *text == '\0' ? nullptr : text;
}

// A plain token runs to its first white-space byte.
const char* after_plain_token(const char* text) {
    while (*text != '\0' && !is_white_space(byte_at(text))) ++text;
    return skip_white_space(text);
}

// 'x' gives x, whatever x is; '\... is read again from the byte after the
// backslash. The next token may follow the closing apostrophe at once.
const char* parse_character_token(const char* text, unsigned char& out) {
    if (text[1] == '\\') return parse_value(text + 2, out);
    out = byte_at(text + 1);
    if (text[1] == '\0') return nullptr;
    const char* closing = std::strchr(text + 1, '\'');
    return closing ? skip_white_space(closing + 1) : nullptr;
}

// The section in force. The values are the section bits that make it up.
enum class section { none = 0, input = 1, dead_key = 5, output = 2, control = 32, escape = 64 };

// The keyword lines, "compose" and "bell" sharing their (empty) effect.
enum class keyword { input, output, dead, compose_or_bell, control, escape };

std::optional<keyword> keyword_of(int section_bit) {
    switch (section_bit) {
    case 1: return keyword::input;
    case 2: return keyword::output;
    case 4: return keyword::dead;
    case 8:
    case 16: return keyword::compose_or_bell;
    case 32: return keyword::control;
    case 64: return keyword::escape;
    default: return std::nullopt;
    }
}

// One row of the transition table. The keywords "input", "output", "control"
// and "esc(" lead to their own section from anywhere; the rows differ only in
// where "dead" leads (nullopt: the load fails) and in the section that
// "compose" and "bell" leave in force.
std::optional<section> row(keyword word, std::optional<section> after_dead, section after_ignored) {
    switch (word) {
    case keyword::input: return section::input;
    case keyword::output: return section::output;
    case keyword::dead: return after_dead;
    case keyword::compose_or_bell: return after_ignored;
    case keyword::control: return section::control;
    case keyword::escape: return section::escape;
    }
    return std::nullopt;
}

std::optional<section> section_after(section in_force, keyword word) {
    switch (in_force) {
    case section::none: return row(word, std::nullopt, section::none);
    case section::input: return row(word, section::dead_key, section::input);
    case section::dead_key: return row(word, section::dead_key, section::dead_key);
    case section::output: return row(word, std::nullopt, section::output);
    case section::control: return row(word, std::nullopt, section::control);
    case section::escape: return row(word, std::nullopt, section::escape);
    }
    return std::nullopt;
}

struct map_load {
    translation_tables& tables;
    std::FILE* messages;
    const std::string& path;  // the file as opened, for warnings
    section in_force = section::none;
    int line_number = 0;
    int warnings = 0;
    int warned_line = 0;
    // What this load allocated itself and nothing else points at once the
    // entry holding it is replaced: a map file that repeats "dead", "esc("
    // or the same output byte thousands of times reuses these instead of
    // growing without bound.
    std::array<input_table*, 256> dead_key_tables{};
    string_table* escape_table = nullptr;
    std::array<unsigned char*, 256> output_buffers{};
    std::array<unsigned char*, 256> escape_buffers{};
};

// "file:line: text", once per line, and past warnings_shown only counted.
void warn(map_load& load, const char* text) {
    if (load.warned_line == load.line_number) return;
    load.warned_line = load.line_number;
    if (++load.warnings > warnings_shown) return;
    warn_on(load.messages, "%s:%d: %s", load.path.c_str(), load.line_number, text);
}

void report_hidden_warnings(const map_load& load) {
    if (load.warnings > warnings_shown)
        warn_on(load.messages, "%s: %d more warnings not shown", load.path.c_str(), load.warnings - warnings_shown);
}

// An input line maps one byte to one byte: say which way a line is off.
void warn_value_count(map_load& load, std::size_t count) {
    if (count == 0) warn(load, "Warning: value missing in 'input' section");
    else warn(load, "Warning: multibyte sequences in 'input' section are not supported");
}

// The "dead" line's key is its second token; the first is the word that
// begins with the keyword. Without a second token the key stays as it was.
void apply_dead_line(map_load& load, const char* line) {
    translation_tables& tables = load.tables;
    const char* word_end = line;
    while (*word_end != '\0' && !is_white_space(byte_at(word_end))) ++word_end;
    if (const char* key = skip_white_space(word_end)) parse_value(key, tables.dead_key);
    // A table this load hung under the key earlier is either still there or
    // unreachable since an input line replaced the entry: either way it can
    // start again empty.
    input_table*& table = load.dead_key_tables[tables.dead_key];
    if (table) *table = input_table{};
    else table = tables.new_input_table();
    tables.root_input_table[tables.dead_key].next = table;
    tables.input_set_by_map[tables.dead_key] = true;
    add_table_bytes(tables, input_table_bytes);
}

// False when the keyword may not stand in the section in force.
bool apply_keyword_line(map_load& load, keyword word, const char* line) {
    std::optional<section> next = section_after(load.in_force, word);
    if (!next) return false;
    translation_tables& tables = load.tables;
    switch (word) {
    case keyword::input: tables.input_mapping = true; break;
    case keyword::output: break;
    case keyword::dead: apply_dead_line(load, line); break;
    case keyword::compose_or_bell: break;
    case keyword::control: break;
    case keyword::escape:
        // Only this load's own table may be emptied in place.
        if (load.escape_table && tables.escape_table == load.escape_table) *load.escape_table = string_table{};
        else load.escape_table = tables.escape_table = tables.new_string_table();
        add_table_bytes(tables, escape_table_bytes);
        break;
    }
    load.in_force = *next;
    return true;
}

// An input line maps one byte to one byte. A line without a value has
// nothing to store, so it only draws the warning.
void set_input_entry(map_load& load, input_table& table, unsigned char from,
                     const unsigned char* values, std::size_t count) {
    if (count != 1) warn_value_count(load, count);
    if (count == 0) return;
    table[from] = input_node{nullptr, values[0]};
}

// The string for one output or escape entry, written into the buffer this
// load keeps for that entry: the entry it replaces is the only one that ever
// pointed there. Every buffer holds the longest line's values.
table_string counted_string(translation_tables& tables, unsigned char*& buffer,
                            const unsigned char* values, std::size_t count) {
    add_table_bytes(tables, static_cast<std::int64_t>(count));
    if (!buffer) buffer = tables.new_buffer(max_values + 1);
    std::memset(buffer, 0, max_values + 1);
    if (count > 0) std::memcpy(buffer, values, count);
    return make_string(buffer);
}

void apply_data_line(map_load& load, const char* line) {
    translation_tables& tables = load.tables;
    unsigned char from = 0;
    unsigned char values[max_values + 1] = {};
    std::size_t count = 0;
    const char* token = parse_value(line, from);
    while (token && count < max_values) token = parse_value(token, values[count++]);

    switch (load.in_force) {
    case section::none: break;
    case section::input:
        set_input_entry(load, tables.root_input_table, from, values, count);
        if (count > 0) tables.input_set_by_map[from] = true;
        break;
    case section::dead_key:
        set_input_entry(load, *tables.root_input_table[tables.dead_key].next, from, values, count);
        break;
    case section::output:
        (*tables.output_table)[from] = counted_string(tables, load.output_buffers[from], values, count);
        break;
    case section::control:
        if (count == 0) break;
        if (from == '+') tables.map_on_char = values[0];
        if (from == '-') tables.map_off_char = values[0];
        break;
    case section::escape:
        (*tables.escape_table)[from] = counted_string(tables, load.escape_buffers[from], values, count);
        break;
    }
}

// A directory opens for reading on most systems but holds no lines, so it is
// refused like a file that cannot be opened. Close-on-exec: the file must not
// reach the shell should it ever be open then.
std::FILE* open_for_reading(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (!file) return nullptr;
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// One path tried for a map file, and why it did not open.
struct open_attempt {
    std::string path;
    int error = 0;
};

// The name as given; a relative one also under the configuration directory
// (an absolute one is never joined to it). An implied map is looked for in
// the configuration directory alone: a file of that name left in whatever
// folder ttyxlat starts in must not remap what the user types. `opened`
// becomes the path of the opened file; `failed` holds every path that did
// not open.
std::FILE* open_map_file(const std::string& name, const char* config_dir, missing_map missing,
                         std::string& opened, std::vector<open_attempt>& failed) {
    std::vector<std::string> paths;
    if (missing != missing_map::not_found || name.empty() || name[0] == '/') paths.push_back(name);
    if (name.empty() || name[0] != '/') paths.push_back(std::string(config_dir) + "/" + name);
    for (const std::string& path : paths) {
        // Cut short, it would name another file.
        if (path.size() > max_path_length) {
            failed.push_back({path, ENAMETOOLONG});
            continue;
        }
        if (std::FILE* file = open_for_reading(path.c_str())) {
            opened = path;
            return file;
        }
        failed.push_back({path, errno});
    }
    return nullptr;
}

// Loaded at the end of the file, failed after an error message.
map_load_result apply_lines(map_load& load, std::FILE* file, const std::string& given) {
    map_line_reader reader{file};
    map_line line;
    for (;;) {
        switch (read_map_line(reader, line)) {
        case map_read::end: return map_load_result::loaded;
        case map_read::too_large:
            warn_on(load.messages, "%s: larger than %lld bytes, not a map file", load.path.c_str(),
                    map_file_byte_limit);
            return map_load_result::failed;
        case map_read::line: break;
        }
        load.line_number = line.number;
        unsigned char first = byte_at(line.text);
        if (is_white_space(first) || first == '#' || first == '\0') continue;
        if (std::optional<keyword> word = keyword_of(section_of(line.text))) {
            if (!apply_keyword_line(load, *word, line.text)) {
                warn_on(load.messages, "error in file %s, str. %d", given.c_str(), load.line_number);
                return map_load_result::failed;
            }
            continue;
        }
        // A data line's values may stand anywhere on it: say when some were
        // not read.
        if (line.too_long) warn(load, "line longer than 99 bytes, the rest is ignored");
        if (line.has_nul) warn(load, "NUL byte in line, the rest is ignored");
        apply_data_line(load, line.text);
    }
}

}  // namespace

int section_of(const char* line) {
    struct section_keyword {
        const char* word;
        int bit;
    };
    static constexpr section_keyword section_keywords[] = {
        {"input", 1}, {"output", 2}, {"dead", 4}, {"compose", 8},
        {"bell", 16}, {"control", 32}, {"esc(", 64},
    };
    for (const section_keyword& keyword : section_keywords) {
        if (std::strncmp(line, keyword.word, std::strlen(keyword.word)) == 0) return keyword.bit;
    }
    return 0;
}

const char* parse_value(const char* text, unsigned char& out) {
    unsigned char first = byte_at(text);
    if (first == '\'') return parse_character_token(text, out);
    if (first == '#') {
        out = 0;
        return nullptr;
    }
    if (first >= '1' && first <= '9') out = read_number(text, 10);
    else if (first == '0' && text[1] == 'x') out = read_scanned_number(text + 2, 16);
    else if (first == '0') out = read_scanned_number(text + 1, 8);
    else out = first;
    return after_plain_token(text);
}

map_load_result load_map_file(translation_tables& tables, const char* name, const char* config_dir,
                              std::FILE* messages, missing_map missing) {
    // The whole name, spaces and all: a name from the command line is one
    // argument, and the defaults file hands over one word.
    const std::string given = name;
    std::string path;
    std::vector<open_attempt> failed;
    std::FILE* file = open_map_file(given, config_dir, missing, path, failed);
    if (!file) {
        bool nowhere = true;
        for (const open_attempt& attempt : failed) nowhere &= attempt.error == ENOENT;
        if (nowhere && missing == missing_map::not_found) return map_load_result::not_found;
        // Each path tried with its own reason: a directory given by its full
        // name says so, not that a joined path is missing.
        for (const open_attempt& attempt : failed)
            warn_error_on(messages, attempt.error, "%s", attempt.path.c_str());
        return map_load_result::failed;
    }
    map_load load{tables, messages, path};
    const map_load_result result = apply_lines(load, file, given);
    report_hidden_warnings(load);
    std::fclose(file);
    return result;
}

}  // namespace ttyxlat
