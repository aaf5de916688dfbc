// parse_value and section_of over any line: every position parse_value
// returns starts a token inside the line, past the one it read, so the
// loader's token loop always ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "tables/map_loader.h"

using ttyxlat::fuzzing::check;

namespace {

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the bytes and the terminator, so a read past the end is caught.
    std::unique_ptr<char[]> line(new char[size + 1]);
    if (size > 0) std::memcpy(line.get(), data, size);
    line[size] = '\0';
    const char* const end = line.get() + std::strlen(line.get());

    const int bit = ttyxlat::section_of(line.get());
    check(bit == 0 || bit == 1 || bit == 2 || bit == 4 || bit == 8 || bit == 16 || bit == 32 ||
              bit == 64,
          "section_of returned no section bit");

    unsigned char value = 0;
    for (const char* token = line.get(); token;) {
        const char* next = ttyxlat::parse_value(token, value);
        if (!next) break;
        check(next > token, "parse_value made no progress");
        check(next < end, "parse_value returned a position outside the line");
        check(!is_white_space(*next), "parse_value returned a position on white space");
        token = next;
    }
    return 0;
}
