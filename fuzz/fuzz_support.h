// What the fuzz targets share: a check that stops the run with a message
// libFuzzer reports as a crash, the tables of a codeset, the cutting of a
// byte stream into the blocks that successive reads would deliver, and the
// comparison of two output filter states.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bytes/staging.h"
#include "codeset/shell_codec_builder.h"
#include "output/output_filter.h"
#include "tables/tables.h"

namespace ttyxlat::fuzzing {

inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The codec of `codeset` as the program builds it for -u, beside tables as
// init_tables makes them (no map), its messages discarded; a refused codeset
// stops the run.
inline void build_codeset_or_stop(translation_tables& tables, shell_codec& codec, const char* codeset) {
    init_tables(tables);
    FILE* messages = std::fopen("/dev/null", "w");
    check(messages != nullptr, "cannot open /dev/null");
    check(build_shell_codec(codec, codeset, messages) == 0, "a codeset was refused");
    std::fclose(messages);
}

// Up to 16 block lengths, taken before the stream itself so the stream can
// be the rest of the input. A length of 0 is a read that brought nothing.
inline std::vector<int> consume_block_lengths(FuzzedDataProvider& provider) {
    std::vector<int> lengths(provider.ConsumeIntegralInRange(0, 16));
    for (int& length : lengths) length = provider.ConsumeIntegral<unsigned short>();
    return lengths;
}

// The rest of the input, once; or, for one input in 32, repeated until it
// is longer than the staging buffer by a margin taken from the input, so the
// flushes at the staging limit fall on every kind of byte. Short inputs alone
// never get there, and long ones cost a hundred short ones.
inline std::vector<unsigned char> consume_stream(FuzzedDataProvider& provider) {
    const bool lengthen = provider.ConsumeIntegralInRange(0, 31) == 0;
    const std::size_t margin = lengthen ? provider.ConsumeIntegralInRange(0, 8192) : 0;
    const std::vector<unsigned char> once = provider.ConsumeRemainingBytes<unsigned char>();
    std::vector<unsigned char> stream = once;
    if (!lengthen || once.empty()) return stream;
    const std::size_t wanted = static_cast<std::size_t>(staging_limit) + margin;
    while (stream.size() < wanted) stream.insert(stream.end(), once.begin(), once.end());
    return stream;
}

// Calls `run(bytes, n)` on consecutive blocks of the stream: the given
// lengths, cut short at its end, then whatever remains.
template <typename Run>
void for_each_block(const std::vector<unsigned char>& stream, const std::vector<int>& lengths,
                    Run run) {
    const int total = static_cast<int>(stream.size());
    int at = 0;
    for (int length : lengths) {
        const int n = length < total - at ? length : total - at;
        run(stream.data() + at, n);
        at += n;
    }
    run(stream.data() + at, total - at);
}

// Every field of the lexer that outlives an event.
inline bool same_lexer_state(const sequence_lexer& a, const sequence_lexer& b) {
    const int kept = a.intermediate_count < 2 ? a.intermediate_count : 2;
    return a.state == b.state && a.reading == b.reading && a.private_marker == b.private_marker &&
           a.intermediate_count == b.intermediate_count &&
           std::memcmp(a.intermediates, b.intermediates, static_cast<std::size_t>(kept)) == 0;
}

// Every field of the filter's state, the stored digits and the held bytes
// as far as they are in use.
inline bool same_filter_state(const filter_state& a, const filter_state& b) {
    return a.mapping_on == b.mapping_on && a.escape_prefix == b.escape_prefix &&
           same_lexer_state(a.sequences, b.sequences) && a.font.seen == b.font.seen &&
           a.font.colour_parameters == b.font.colour_parameters &&
           a.codec.stream.decode_state == b.codec.stream.decode_state &&
           a.codec.stream.unfinished_count == b.codec.stream.unfinished_count &&
           std::memcmp(a.codec.stream.unfinished, b.codec.stream.unfinished,
                       static_cast<std::size_t>(a.codec.stream.unfinished_count)) == 0;
}

}  // namespace ttyxlat::fuzzing
