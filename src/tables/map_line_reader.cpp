#include "tables/map_line_reader.h"

namespace ttyxlat {

map_read read_map_line(map_line_reader& reader, map_line& line) {
    std::size_t kept = 0;
    std::size_t length = 0;  // bytes before the newline
    bool ends_in_return = false;
    bool any_byte = false;
    line.has_nul = false;
    for (int c; (c = getc_unlocked(reader.file)) != EOF;) {
        any_byte = true;
        if (++reader.bytes_read > map_file_byte_limit) return map_read::too_large;
        if (c == '\n') {
            line.text[kept++] = '\n';
            break;
        }
        if (kept < map_line_limit) {
            line.text[kept++] = static_cast<char>(c);
            if (c == '\0') line.has_nul = true;
        }
        ++length;
        ends_in_return = c == '\r';
    }
    if (!any_byte) return map_read::end;
    line.text[kept] = '\0';
    // A carriage return before the newline belongs to the line end, so a
    // file saved with CRLF line ends has the same limit.
    line.too_long = length - (ends_in_return ? 1 : 0) > map_line_limit;
    line.number = ++reader.line_number;
    return map_read::line;
}

}  // namespace ttyxlat
