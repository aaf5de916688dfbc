// The fixture of the codeset path and table tests: the codec built for a
// codeset as start-up builds it and written into the tables before any map
// (support/codeset_in_place.h), with what the build said.
#pragma once

#include <cstdio>
#include <string>

#include "codeset/shell_codec_builder.h"
#include "support/codeset_in_place.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Everything written to `stream` from its start.
inline std::string read_all(std::FILE* stream) {
    std::rewind(stream);
    std::string text;
    char chunk[256];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
    return text;
}

// Runs build_codeset_in_place after init_tables and keeps what it wrote to its
// message stream. `before_build` runs just before the build.
struct codeset_build {
    translation_tables tables;
    shell_codec codec;
    int result = -1;
    std::string messages;

    explicit codeset_build(const char* codeset, void (*before_build)() = nullptr) {
        init_tables(tables);
        if (before_build) before_build();
        std::FILE* stream = std::tmpfile();
        result = build_codeset_in_place(tables, codec, codeset, stream);
        messages = read_all(stream);
        std::fclose(stream);
    }
};

}  // namespace ttyxlat::testing
