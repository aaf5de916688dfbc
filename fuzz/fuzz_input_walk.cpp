// translate_input with a trie made from the first bytes of the input (child
// tables may point anywhere, the root and themselves included), with or
// without UTF-8 assembly and with some bytes marked as a map file's, on a
// stream cut into blocks at points taken from the input: what reaches the
// shell, the bells the user gets, and where every stage stops, must be those
// of one call over the whole stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/input_walk.h"
#include "support/recording_sink.h"
#include "input/trie_encoder.h"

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
    const int marked = provider.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < marked; ++i) tables.input_set_by_map[provider.ConsumeIntegral<unsigned char>()] = true;
}

// Between characters nothing is under way: a base and its marks in one read
// are taken whole, so that read gathers fewer characters.
bool same_character_under_way(const ttyxlat::utf8_assembly_state& a, const ttyxlat::utf8_assembly_state& b) {
    return a.step == ttyxlat::utf8_assembly_step::between_characters ||
           a.gathering.count == b.gathering.count;
}

bool same_stages(const ttyxlat::input_pipeline& a, const ttyxlat::input_pipeline& b) {
    return ttyxlat::fuzzing::same_lexer_state(a.mouse.sequences, b.mouse.sequences) &&
           a.mouse.report_bytes_left == b.mouse.report_bytes_left &&
           a.assembly.step == b.assembly.step && same_character_under_way(a.assembly, b.assembly) &&
           a.cursor.table == b.cursor.table && a.walked_length == b.walked_length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* staging = new ttyxlat::staging_area();
    FuzzedDataProvider provider(data, size);
    auto tables = std::make_unique<ttyxlat::translation_tables>();
    build_trie(provider, *tables);
    ttyxlat::trie_encoder encoder(*tables);
    const bool assemble = provider.ConsumeBool();
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::input_pipeline in_blocks;
    if (assemble) in_blocks.encoder = &encoder;
    ttyxlat::testing::recording_sink blocks_shell;
    ttyxlat::testing::recording_sink blocks_user;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::translate_input(in_blocks, *tables, bytes, n, *staging, blocks_shell, blocks_user),
              "translate_input failed on a sink that never fails");
        check(staging->staged == 0, "translate_input left bytes staged");
    });

    ttyxlat::input_pipeline whole;
    if (assemble) whole.encoder = &encoder;
    ttyxlat::testing::recording_sink whole_shell;
    ttyxlat::testing::recording_sink whole_user;
    check(ttyxlat::translate_input(whole, *tables, stream.data(), static_cast<int>(stream.size()), *staging,
                                   whole_shell, whole_user),
          "translate_input failed on a sink that never fails");
    check(staging->staged == 0, "translate_input left bytes staged");

    for (const std::string& write : whole_shell.writes)
        check(!write.empty() && write.size() <= ttyxlat::staging_limit,
              "a write is empty or larger than the staging buffer");
    check(blocks_shell.all() == whole_shell.all(), "splitting the stream changed the output");
    check(blocks_user.all() == whole_user.all(), "splitting the stream changed the bells");
    check(whole_user.all().find_first_not_of('\a') == std::string::npos, "the user got more than bells");
    check(assemble || whole_user.all().empty(), "a bell without UTF-8 assembly");
    check(same_stages(in_blocks, whole), "splitting the stream left a stage elsewhere");
    return 0;
}
