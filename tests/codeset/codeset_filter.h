// The output filter over the tables start-up builds for a codeset, recording
// what reaches the user: the fixture of the stream decoder tests of both
// converter kinds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/codeset_tables.h"
#include "output/output_filter.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Which converter the codeset must get; a build that gives another is a
// broken fixture, not a case.
enum class converter_kind { multi_byte, stateful };

struct codeset_filter {
    translation_tables tables;
    filter_state state;
    staging_area staging;
    recording_sink sink;

    codeset_filter(const char* codeset, converter_kind kind) {
        init_tables(tables);
        const bool built = build_codeset_tables(tables, codeset, stderr) == 0 &&
                           load_tables(tables, nullptr, nullptr, stderr) == map_load_result::loaded;
        const bool right_kind = kind == converter_kind::multi_byte ? tables.multibyte != nullptr
                                                                   : tables.stateful != nullptr;
        if (!built || !right_kind) throw std::runtime_error(std::string("no converter tables for ") + codeset);
    }

    void read(const std::string& block) {
        if (block.empty()) return;
        ASSERT_TRUE(filter_output(state, tables, bytes_of(block), static_cast<int>(block.size()), staging, sink));
        ASSERT_EQ(staging.staged, 0);
    }

    void finish() { ASSERT_TRUE(finish_output(state, tables, staging, sink)); }
};

// The stream in the given reads, then the end of the relay.
inline std::string filtered(const char* codeset, converter_kind kind, const std::vector<std::string>& reads,
                            void (*prepare)(translation_tables&) = nullptr) {
    codeset_filter filter(codeset, kind);
    if (prepare) prepare(filter.tables);
    for (const std::string& block : reads) filter.read(block);
    filter.finish();
    return filter.sink.all();
}

}  // namespace ttyxlat::testing
