// -u with -t where the shell's codeset is multi-byte or ISO 2022, on this
// machine's iconv: the shown pipeline as the builder composes it (the
// codec's cells in the terminal's bytes, straight to the device) against
// the same pipeline in two stages (UTF-8, then the terminal's encoder). The
// pair of codesets, the reader (a live terminal or text), whether the map's
// control bytes (and, for a multi-byte codeset, an esc( table, which an
// ISO 2022 one sets aside) are there, and the cuts between reads come from
// the first bytes.
//
// The composed pipeline, cut into reads, writes exactly the bytes that the
// two stages write for the whole stream in one read; no write is empty or
// larger than the staging buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "codeset/terminal_codeset.h"
#include "relay/pipeline_builder.h"
#include "support/recording_sink.h"

using ttyxlat::fuzzing::check;

namespace {

struct codeset_pair {
    const char* shell;
    const char* terminal;
};

constexpr codeset_pair pairs[] = {
    {"EUC-JP", "SHIFT_JIS"}, {"GBK", "GB18030"},        {"BIG5", "CP950"},       {"EUC-KR", "CP949"},
    {"SHIFT_JIS", "ISO-8859-1"}, {"UTF-8", "KOI8-R"}, {"BIG5-HKSCS", "BIG5"}, {"GB18030", "EUC-JP"},
    // ISO 2022: the decoder also passes the raw bytes of the terminal's
    // strings, which the terminal's encoder reads as UTF-8.
    {"ISO-2022-JP", "EUC-JP"}, {"ISO-2022-JP", "SHIFT_JIS"}, {"ISO-2022-KR", "EUC-KR"},
    {"ISO-2022-JP", "ISO-8859-1"}, {"ISO-2022-JP-2", "EUC-JP"}, {"ISO-2022-CN-EXT", "GB18030"},
};
constexpr int pair_count = sizeof pairs / sizeof pairs[0];
// A pair, a reader, with or without the map's rules.
constexpr int variant_count = pair_count * 2 * 2;

constexpr unsigned char off_byte = 0x0E;
constexpr unsigned char on_byte = 0x0F;
// Apart from SO and SI, which are ISO-2022-KR's and -CN's shifts.
constexpr unsigned char iso2022_off_byte = 0x1C;
constexpr unsigned char iso2022_on_byte = 0x1D;

// Built once per variant: the composed cells take milliseconds to make, and
// the terminal's codeset keeps what it encoded for one reader.
struct prepared {
    ttyxlat::translation_tables tables;
    ttyxlat::session_codecs codecs;
    ttyxlat::shown_reader reader = ttyxlat::shown_reader::live_terminal;
    ttyxlat::testing::recording_sink composed_device;
    std::unique_ptr<ttyxlat::filter_state> composed_filter = std::make_unique<ttyxlat::filter_state>();
    ttyxlat::filter_state fresh;
    std::unique_ptr<ttyxlat::shown_pipeline> composed;
    std::unique_ptr<ttyxlat::output_plan> plan = std::make_unique<ttyxlat::output_plan>();
};

void set_string(ttyxlat::translation_tables& tables, ttyxlat::string_table& table, unsigned char c,
                const std::string& bytes) {
    table[c] = tables.new_string(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

prepared* prepare(int index) {
    static prepared* cache[variant_count] = {};
    if (cache[index]) return cache[index];
    const codeset_pair& pair = pairs[index / 4];
    const bool live = index % 2 == 0;
    const bool with_rules = (index / 2) % 2 == 0;
    auto* made = new prepared();
    ttyxlat::fuzzing::build_codeset_or_stop(made->tables, made->codecs.shell, pair.shell);
    const bool iso2022 = made->codecs.shell.kind == ttyxlat::shell_codec_kind::iso2022;
    check(iso2022 || made->codecs.shell.kind == ttyxlat::shell_codec_kind::multi_byte,
          "not a multi-byte or ISO 2022 shell codeset");
    FILE* messages = std::fopen("/dev/null", "w");
    check(messages != nullptr, "cannot open /dev/null");
    check(ttyxlat::load_tables(made->tables, nullptr, nullptr, messages) == ttyxlat::map_load_result::loaded,
          "the implied tables did not load");
    check(ttyxlat::build_terminal_codeset(made->codecs.terminal, pair.terminal, messages) == 0 &&
              made->codecs.terminal,
          "a terminal codeset was refused");
    std::fclose(messages);
    if (with_rules && iso2022) {
        made->tables.map_off_char = iso2022_off_byte;
        made->tables.map_on_char = iso2022_on_byte;
    } else if (with_rules) {
        made->tables.map_off_char = off_byte;
        made->tables.map_on_char = on_byte;
        made->tables.escape_table = made->tables.new_string_table();
        set_string(made->tables, *made->tables.escape_table, '0', "\u2500");
        set_string(made->tables, *made->tables.escape_table, 'x', "\u00e9\u20ac");
        set_string(made->tables, *made->tables.escape_table, 'B', "");
    }
    made->reader = live ? ttyxlat::shown_reader::live_terminal : ttyxlat::shown_reader::text;
    made->composed = std::make_unique<ttyxlat::shown_pipeline>(*made->composed_filter, made->tables, made->codecs,
                                                               made->composed_device, made->reader);
    check(made->composed->composed(), "the builder kept the two stages");
    made->fresh = *made->composed_filter;
    ttyxlat::plan_output(made->composed->tables(), *made->plan);
    cache[index] = made;
    return made;
}

void check_writes(const ttyxlat::testing::recording_sink& sink) {
    for (const std::string& write : sink.writes) {
        check(!write.empty(), "an empty write");
        check(write.size() <= static_cast<std::size_t>(ttyxlat::staging_limit), "a write larger than the staging buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    prepared& made = *prepare(provider.ConsumeIntegralInRange(0, variant_count - 1));
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    auto staging = std::make_unique<ttyxlat::staging_area>();
    // The two stages, the whole stream in one read.
    ttyxlat::testing::recording_sink two_stages_device;
    {
        auto filter = std::make_unique<ttyxlat::filter_state>();
        auto plan = std::make_unique<ttyxlat::output_plan>();
        auto pipeline = std::make_unique<ttyxlat::shown_pipeline>(*filter, made.tables, made.codecs,
                                                                  two_stages_device, made.reader,
                                                                  ttyxlat::shown_composition::never);
        check(!pipeline->composed(), "composed when told not to");
        ttyxlat::plan_output(pipeline->tables(), *plan);
        const ttyxlat::filter_destination out = pipeline->destination();
        check(ttyxlat::filter_output(*filter, *plan, pipeline->tables(), made.codecs.shell, stream.data(),
                                     static_cast<int>(stream.size()), *staging, out),
              "a write failed on a sink that never fails");
        check(ttyxlat::finish_output(*filter, made.codecs.shell, *staging, out), "finishing failed");
    }

    // Composed, in blocks.
    *made.composed_filter = made.fresh;
    made.composed_device.writes.clear();
    staging->staged = 0;
    const ttyxlat::filter_destination out = made.composed->destination();
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::filter_output(*made.composed_filter, *made.plan, made.composed->tables(), made.codecs.shell,
                                     bytes, n, *staging, out),
              "a write failed on a sink that never fails");
        check(staging->staged == 0, "bytes left staged after a read");
    });
    check(ttyxlat::finish_output(*made.composed_filter, made.codecs.shell, *staging, out), "finishing failed");

    check_writes(made.composed_device);
    check(made.composed_device.all() == two_stages_device.all(), "composed output differs from the two stages'");
    return 0;
}
