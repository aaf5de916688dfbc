#include "main/tty_defaults.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

// The most bytes a line holds before its newline; a longer line is skipped.
constexpr std::size_t line_limit = 32767;
constexpr int field_max = 32768;
constexpr int pty_spec_max = 16;
constexpr int flag_max = 1;

// The POSIX-locale white space; bytes 0x80..0xFF are never white space, so
// they stay inside a field whatever the environment's locale says.
bool is_white_space(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

// The settings keep pointing at these strings until the process ends. The
// pool itself is never destroyed, so they outlive every reader.
const char* keep_copy(const char* text) {
    static auto* kept = new std::deque<std::string>();
    return kept->emplace_back(text).c_str();
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "-" with only white space (the line's newline) after it: the default shell,
// as "-" is the default in every other field.
bool is_dash_alone(const char* text) {
    if (text[0] != '-') return false;
    for (const char* at = text + 1; *at; ++at)
        if (!is_white_space(static_cast<unsigned char>(*at))) return false;
    return true;
}

// The next line into `line` (line_limit + 2 bytes): its bytes, its newline,
// a NUL. A carriage return just before the newline belongs to the line end
// and is dropped. False at the end of the file. A line longer than
// line_limit is read to its end and comes back `too_long`, so that no part
// of it is ever taken for a line of its own.
bool read_defaults_line(std::FILE* file, std::vector<char>& line, bool& too_long) {
    std::size_t length = 0;  // bytes before the newline
    int last = EOF;
    bool ended_by_newline = false;
    for (int c; (c = getc_unlocked(file)) != EOF; last = c) {
        if (c == '\n') {
            ended_by_newline = true;
            break;
        }
        if (length < line_limit) line[length] = static_cast<char>(c);
        ++length;
    }
    if (length == 0 && !ended_by_newline) return false;
    if (ended_by_newline && last == '\r') --length;
    too_long = length > line_limit;
    if (too_long) length = line_limit;
    if (ended_by_newline) line[length++] = '\n';
    line[length] = '\0';
    return true;
}

// False after a message naming the file and the field when a field cannot
// be used.
bool apply_defaults_line(const char* line, char* field, settings_record& settings, pty_choice& choice,
                         const char* defaults_path, const char* key) {
    // No map named: "trivial.map" is implied, and its absence is no error.
    read_field(line, field, nullptr, 2, field_max);
    const bool map_named = field[0] != '\0' && std::strcmp(field, "-") != 0;
    settings.map_file = map_named ? keep_copy(field) : "trivial.map";
    settings.map_file_implied = !map_named;

    read_field(line, field, "-", 3, pty_spec_max);
    const std::string read_as = field;  // parsing cuts it at its commas
    if (parse_pty_spec(choice, field) != 0) {
        // Named whole, as written, and as read when the cut made it wrong.
        read_field(line, field, "-", 3, field_max);
        if (read_as == field)
            warn("%s: line for %s: pseudo-terminal field '%s': not a pseudo-terminal specification", defaults_path,
                 key, field);
        else
            warn("%s: line for %s: pseudo-terminal field '%s': read as its first %d bytes, '%s', which are not a "
                 "pseudo-terminal specification",
                 defaults_path, key, field, pty_spec_max, read_as.c_str());
        return false;
    }

    settings.quiet = read_field(line, field, nullptr, 4, flag_max);
    settings.debug = read_field(line, field, nullptr, 5, flag_max);

    read_field(line, field, settings.log_path, 6, field_max);
    if (settings.debug) settings.log_path = keep_copy(field);

    read_field(line, field, "/bin/sh", 7, field_max, field_extent::rest_of_line);
    settings.shell = is_dash_alone(field) ? "/bin/sh" : keep_copy(field);
    return true;
}

}  // namespace

bool read_field(const char* line, char* out, const char* default_value, int field, int max,
                field_extent extent) {
    const bool rest_of_line = extent == field_extent::rest_of_line;
    if (max < 0) max = 0;

    const unsigned char* at = reinterpret_cast<const unsigned char*>(line);
    while (*at && is_white_space(*at)) ++at;
    for (int skipped = 1; skipped < field && *at; ++skipped) {
        while (*at && !is_white_space(*at)) ++at;
        while (*at && is_white_space(*at)) ++at;
    }

    int stored = 0;
    for (; *at && (rest_of_line || !is_white_space(*at)); ++at) {
        if (stored < max) out[stored++] = static_cast<char>(*at);
    }
    out[stored] = '\0';

    if (default_value && (out[0] == '\0' || std::strcmp(out, "-") == 0)) {
        std::strncpy(out, default_value, static_cast<std::size_t>(max));
        out[max] = '\0';
    }
    return std::strcmp(out, "+") == 0;
}

bool read_tty_defaults(settings_record& settings, pty_choice& choice, bool& no_tty,
                       const char* terminal_name, const char* defaults_path) {
    if (!terminal_name) {
        no_tty = true;
        return true;
    }
    const char* key = base_name(terminal_name);

    std::FILE* file = std::fopen(defaults_path, "re");
    if (!file) return true;
    bool usable = true;

    std::vector<char> line(line_limit + 2);  // the newline and a NUL after the bytes
    std::vector<char> field(field_max + 1);
    for (bool too_long; read_defaults_line(file, line, too_long);) {
        if (too_long) continue;
        read_field(line.data(), field.data(), nullptr, 1, field_max);
        if (std::strcmp(field.data(), key) == 0) {
            usable = apply_defaults_line(line.data(), field.data(), settings, choice, defaults_path, key);
            break;
        }
    }
    std::fclose(file);
    return usable;
}

}  // namespace ttyxlat
