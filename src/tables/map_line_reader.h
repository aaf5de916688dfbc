// Reads a map file as whole lines, however long, keeping the bytes the parser
// looks at and the file's real line numbers. The file is read to a bound far
// above any real map, so a device of endless data cannot stall start-up.
#pragma once

#include <cstddef>
#include <cstdio>

namespace ttyxlat {

// The parser looks at no more than this many bytes of a line.
constexpr std::size_t map_line_limit = 99;
// No real map comes near this: one is a few kilobytes.
constexpr long long map_file_byte_limit = 16LL * 1024 * 1024;

struct map_line {
    // The first map_line_limit bytes of the line, then its newline if it had
    // one, then a NUL.
    char text[map_line_limit + 2] = {};
    int number = 0;        // 1 for the first line of the file
    bool too_long = false; // more than map_line_limit bytes before the line end
    bool has_nul = false;  // a NUL among the kept bytes: the parser stops there
};

struct map_line_reader {
    std::FILE* file = nullptr;
    long long bytes_read = 0;
    int line_number = 0;
};

enum class map_read { line, end, too_large };

// The next line of the file. `end` at the end of the file or on a read
// error; `too_large` once more than map_file_byte_limit bytes were read.
map_read read_map_line(map_line_reader& reader, map_line& line);

}  // namespace ttyxlat
