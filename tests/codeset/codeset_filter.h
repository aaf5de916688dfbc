// The output filter over the tables start-up builds for a codeset, recording
// what reaches the user: the fixture of the stream decoder tests of both
// converter kinds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "output/output_filter.h"
#include "support/iconv_reference.h"
#include "support/codeset_in_place.h"
#include "support/recording_sink.h"
#include "tables/tables.h"

namespace ttyxlat::testing {

// Which converter the codeset must get; a build that gives another is a
// broken fixture, not a case.
enum class converter_kind { multi_byte, stateful };

struct codeset_filter {
    translation_tables tables;
    shell_codec codec;
    filter_state state;
    staging_area staging;
    recording_sink sink;

    codeset_filter(const char* codeset, converter_kind kind) {
        init_tables(tables);
        const bool built = build_codeset_in_place(tables, codec, codeset, stderr) == 0 &&
                           load_tables(tables, nullptr, nullptr, stderr) == map_load_result::loaded;
        const bool right_kind = kind == converter_kind::multi_byte ? codec.kind == shell_codec_kind::multi_byte
                                                                   : codec.kind == shell_codec_kind::iso2022;
        if (!built || !right_kind) throw std::runtime_error(std::string("no converter tables for ") + codeset);
    }

    void read(const std::string& block) {
        if (block.empty()) return;
        ASSERT_TRUE(filter_output(state, tables, codec, bytes_of(block), static_cast<int>(block.size()), staging, sink));
        ASSERT_EQ(staging.staged, 0);
    }

    void finish() { ASSERT_TRUE(finish_output(state, codec, staging, sink)); }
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

// The text repeated past three staging buffers, in one read: the flush falls
// inside characters' output, and no write is larger than the buffer.
inline void expect_long_read_in_bounded_writes(const char* codeset, converter_kind kind, const std::string& source,
                                               const std::string& expected) {
    std::string long_source;
    std::string long_expected;
    while (long_source.size() < 3 * relay_buffer_size) {
        long_source += source;
        long_expected += expected;
    }
    codeset_filter filter(codeset, kind);
    filter.read(long_source);
    filter.finish();
    EXPECT_EQ(filter.sink.all(), long_expected);
    for (const std::string& write : filter.sink.writes) EXPECT_LE(write.size(), std::size_t{staging_limit});
}

// A test name made of a codeset name.
inline std::string codeset_test_name(const char* codeset) {
    std::string name = codeset;
    std::ranges::replace(name, '-', '_');
    return name;
}

}  // namespace ttyxlat::testing
