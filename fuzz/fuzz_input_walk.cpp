// translate_input with a trie made from the first bytes of the input (child
// tables may point anywhere, the root and themselves included) on a stream
// cut into blocks at points taken from the input: what reaches the shell,
// and where the cursor stops, must be those of one call over the whole
// stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "relay/input_walk.h"
#include "relay/recording_sink.h"

using ttyxlat::fuzzing::check;

namespace {

void build_trie(FuzzedDataProvider& provider, ttyxlat::translation_tables& tables) {
    // Without init_tables the root maps every byte to nothing.
    if (provider.ConsumeBool()) ttyxlat::init_tables(tables);
    std::vector<ttyxlat::input_table*> trie{&tables.root_input_table};
    const int children = provider.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < children; ++i) trie.push_back(tables.new_input_table());

    const int last = static_cast<int>(trie.size()) - 1;
    const int entries = provider.ConsumeIntegralInRange(0, 64);
    for (int i = 0; i < entries; ++i) {
        ttyxlat::input_table& table = *trie[provider.ConsumeIntegralInRange(0, last)];
        const unsigned char from = provider.ConsumeIntegral<unsigned char>();
        const int next = provider.ConsumeIntegralInRange(-1, last);
        table[from] = ttyxlat::input_node{next < 0 ? nullptr : trie[next],
                                          provider.ConsumeIntegral<std::int32_t>()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* staging = new ttyxlat::staging_area();
    FuzzedDataProvider provider(data, size);
    auto tables = std::make_unique<ttyxlat::translation_tables>();
    build_trie(provider, *tables);
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::testing::recording_sink blocks_sink;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::translate_input(*tables, bytes, n, *staging, blocks_sink),
              "translate_input failed on a sink that never fails");
        check(staging->staged == 0, "translate_input left bytes staged");
    });
    const ttyxlat::input_table* cursor_after_blocks = tables->input_cursor;

    tables->input_cursor = &tables->root_input_table;
    ttyxlat::testing::recording_sink whole_sink;
    check(ttyxlat::translate_input(*tables, stream.data(), static_cast<int>(stream.size()), *staging,
                                   whole_sink),
          "translate_input failed on a sink that never fails");
    check(staging->staged == 0, "translate_input left bytes staged");

    for (const std::string& write : whole_sink.writes)
        check(!write.empty() && write.size() <= ttyxlat::staging_limit,
              "a write is empty or larger than the staging buffer");
    const std::string blocks_output = blocks_sink.all();
    const std::string whole_output = whole_sink.all();
    check(blocks_output == whole_output, "splitting the stream changed the output");
    check(tables->input_cursor == cursor_after_blocks, "splitting the stream moved the cursor elsewhere");
    check(whole_output.find('\0') == std::string::npos, "the walk emitted a NUL byte");
    return 0;
}
