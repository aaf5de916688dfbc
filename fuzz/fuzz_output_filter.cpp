// filter_output with tables made from the first bytes of the input, on a
// stream cut into blocks at points taken from the input: what comes out,
// and the state left behind, must be those of filtering the whole stream in
// one call. Where reads happen to split the shell's output never matters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "output/output_filter.h"
#include "support/recording_sink.h"

using ttyxlat::fuzzing::check;

namespace {

constexpr int longest_string = 6;  // longer than the 4 bytes the plan holds inline

void fill_strings(FuzzedDataProvider& provider, ttyxlat::translation_tables& tables,
                  ttyxlat::string_table& table) {
    const int count = provider.ConsumeIntegralInRange(0, 32);
    for (int i = 0; i < count; ++i) {
        const unsigned char from = provider.ConsumeIntegral<unsigned char>();
        const std::vector<unsigned char> bytes =
            provider.ConsumeBytes<unsigned char>(provider.ConsumeIntegralInRange(0, longest_string));
        table[from] = tables.new_string(bytes.data(), bytes.size());
    }
}

// Without an output table every byte passes; init_tables makes an empty one.
void build_tables(FuzzedDataProvider& provider, ttyxlat::translation_tables& tables) {
    if (provider.ConsumeBool()) {
        ttyxlat::init_tables(tables);
        fill_strings(provider, tables, *tables.output_table);
    }
    if (provider.ConsumeBool()) {
        tables.escape_table = tables.new_string_table();
        fill_strings(provider, tables, *tables.escape_table);
    }
    tables.map_off_char = provider.ConsumeIntegral<unsigned char>();
    tables.map_on_char = provider.ConsumeIntegral<unsigned char>();
}

void check_writes(const ttyxlat::testing::recording_sink& sink) {
    for (const std::string& write : sink.writes)
        check(!write.empty() && write.size() <= ttyxlat::staging_limit,
              "a write is empty or larger than the staging buffer");
}

void report_difference(const std::string& blocks, const std::string& whole) {
    std::size_t at = 0;
    while (at < blocks.size() && at < whole.size() && blocks[at] == whole[at]) ++at;
    std::fprintf(stderr, "in blocks: %zu bytes, in one call: %zu bytes, first difference at %zu\n",
                 blocks.size(), whole.size(), at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* staging = new ttyxlat::staging_area();
    static const ttyxlat::shell_codec no_codeset{};  // the shell speaks UTF-8
    FuzzedDataProvider provider(data, size);
    auto tables = std::make_unique<ttyxlat::translation_tables>();
    build_tables(provider, *tables);
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::output_plan plan;
    ttyxlat::plan_output(*tables, plan);
    ttyxlat::filter_state in_blocks;
    ttyxlat::testing::recording_sink blocks_sink;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::filter_output(in_blocks, plan, *tables, no_codeset, bytes, n, *staging, blocks_sink),
              "filter_output failed on a sink that never fails");
        check(staging->staged == 0, "filter_output left bytes staged");
    });

    ttyxlat::filter_state in_one_call;
    ttyxlat::testing::recording_sink whole_sink;
    check(ttyxlat::filter_output(in_one_call, *tables, no_codeset, stream.data(), static_cast<int>(stream.size()),
                                 *staging, whole_sink),
          "filter_output failed on a sink that never fails");
    check(staging->staged == 0, "filter_output left bytes staged");

    check_writes(blocks_sink);
    check_writes(whole_sink);
    const std::string blocks_output = blocks_sink.all();
    const std::string whole_output = whole_sink.all();
    if (blocks_output != whole_output) report_difference(blocks_output, whole_output);
    check(blocks_output == whole_output, "splitting the stream changed the output");
    check(ttyxlat::fuzzing::same_filter_state(in_blocks, in_one_call),
          "splitting the stream changed the filter state");
    return 0;
}
