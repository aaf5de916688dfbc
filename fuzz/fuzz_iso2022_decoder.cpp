// The stateful decoder of the ISO 2022 codesets, through the output filter,
// on this machine's iconv. The codeset, the cuts between reads and the kind
// of stream come from the first bytes.
//
// Any bytes: the stream cut into reads gives the same output, and leaves the
// same decoder state, as one read; no write is empty or larger than the
// staging buffer; nothing is held after the end.
//
// Text: a stream made of characters written by iconv (from code points taken
// from the input), ASCII letters, spaces and line ends gives, cut into reads,
// on each line what iconv gives for the whole stream, or the text iconv
// encoded (glibc's Chinese converters misread or miswrite some lines), once
// the ESC ( B sent to the terminal for each designation of ASCII is set
// aside.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "codeset/iso2022_reference.h"
#include "codeset/iso2022_codeset.h"
#include "fuzz_support.h"
#include "output/output_filter.h"
#include "support/recording_sink.h"

using ttyxlat::fuzzing::check;

namespace {

constexpr const char* codesets[] = {"ISO-2022-JP", "ISO-2022-JP-2", "ISO-2022-JP-3",
                                    "ISO-2022-KR", "ISO-2022-CN", "ISO-2022-CN-EXT"};
constexpr int codeset_count = sizeof codesets / sizeof codesets[0];

struct prepared {
    ttyxlat::translation_tables tables;
    ttyxlat::shell_codec codec;
    iconv_t encoder = reinterpret_cast<iconv_t>(-1);
    iconv_t reference = reinterpret_cast<iconv_t>(-1);
};

prepared* prepare(int index) {
    static prepared* cache[codeset_count] = {};
    if (cache[index]) return cache[index];
    auto* made = new prepared();
    ttyxlat::fuzzing::build_codeset_or_stop(made->tables, made->codec, codesets[index]);
    check(made->codec.iso2022 != nullptr, "an ISO 2022 codeset did not take the stateful path");
    made->encoder = iconv_open(codesets[index], "UTF8");
    made->reference = iconv_open("UTF8", codesets[index]);
    cache[index] = made;
    return made;
}

// All of `input` through `descriptor` from its initial state, flushed; false
// when iconv refuses any of it.
bool convert(iconv_t descriptor, const std::string& input, std::string& output) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    std::string in = input;
    output.assign(input.size() * 4 + 64, '\0');
    char* input_at = in.data();
    std::size_t input_left = in.size();
    char* output_at = output.data();
    std::size_t output_left = output.size();
    if (iconv(descriptor, &input_at, &input_left, &output_at, &output_left) == static_cast<std::size_t>(-1) ||
        input_left != 0)
        return false;
    if (iconv(descriptor, nullptr, nullptr, &output_at, &output_left) == static_cast<std::size_t>(-1)) return false;
    output.resize(output.size() - output_left);
    return true;
}

std::string utf8_of(std::uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Text the codeset has, as UTF-8, from the input: CJK, kana, hangul and
// Latin code points, ASCII, spaces and line ends.
std::string consume_text(prepared& codeset, FuzzedDataProvider& provider) {
    std::string utf8;
    std::string ignored;
    while (provider.remaining_bytes() > 0 && utf8.size() < 2048) {
        std::uint32_t code;
        switch (provider.ConsumeIntegralInRange(0, 7)) {
        case 0: code = provider.ConsumeIntegralInRange<std::uint32_t>('a', 'z'); break;
        case 1: code = provider.ConsumeBool() ? ' ' : '\n'; break;
        case 2: code = provider.ConsumeIntegralInRange<std::uint32_t>(0x3041, 0x30FF); break;
        case 3: code = provider.ConsumeIntegralInRange<std::uint32_t>(0xAC00, 0xD7A3); break;
        case 4: code = provider.ConsumeIntegralInRange<std::uint32_t>(0xFF61, 0xFF9F); break;
        case 5: code = provider.ConsumeIntegralInRange<std::uint32_t>(0xA0, 0x3FF); break;
        default: code = provider.ConsumeIntegralInRange<std::uint32_t>(0x4E00, 0x9FFF); break;
        }
        const std::string character = utf8_of(code);
        if (code >= 0x80 && !convert(codeset.encoder, character, ignored)) continue;
        utf8 += character;
    }
    return utf8;
}

void check_writes(const ttyxlat::testing::recording_sink& sink) {
    for (const std::string& write : sink.writes)
        check(!write.empty() && write.size() <= ttyxlat::staging_limit,
              "a write is empty or larger than the staging buffer");
}

bool same_state(const ttyxlat::iso2022_output_state& a, const ttyxlat::iso2022_output_state& b) {
    return a.scan_step == b.scan_step && std::memcmp(a.shift.g, b.shift.g, sizeof a.shift.g) == 0 &&
           a.shift.invoked == b.shift.invoked && a.shift.single_shift == b.shift.single_shift &&
           a.pending_count == b.pending_count && std::memcmp(a.pending, b.pending, static_cast<std::size_t>(a.pending_count)) == 0 &&
           a.terminal_shifted_out == b.terminal_shifted_out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// Each line as iconv reads it, or as the text was before iconv wrote it:
// glibc's Chinese converters have faults both ways (the decoder ignores a
// new G1 while G1 is invoked), and one stream may show both, on different
// lines. A line with a single shift is left out: after ESC N or ESC O
// glibc's encoder and decoder disagree with each other and with ISO 2022
// on what is invoked next.
bool matches_line_by_line(const std::string& output, const std::string& expected, const std::string& source,
                          const std::vector<unsigned char>& stream) {
    const std::vector<std::string> got = lines_of(output), by_iconv = lines_of(expected), by_text = lines_of(source),
                                   written = lines_of(std::string(stream.begin(), stream.end()));
    if (got.size() != by_iconv.size() || got.size() != by_text.size() || got.size() != written.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (written[i].find("\x1bN") != std::string::npos || written[i].find("\x1bO") != std::string::npos) continue;
        if (got[i] != by_iconv[i] && got[i] != by_text[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* staging = new ttyxlat::staging_area();
    FuzzedDataProvider provider(data, size);
    prepared& codeset = *prepare(provider.ConsumeIntegralInRange(0, codeset_count - 1));
    ttyxlat::translation_tables& tables = codeset.tables;
    const bool text = provider.ConsumeBool();
    tables.map_off_char = text ? 0 : provider.ConsumeIntegral<unsigned char>();
    tables.map_on_char = text ? 0 : provider.ConsumeIntegral<unsigned char>();
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    std::vector<unsigned char> stream;
    std::string expected;
    std::string source;
    bool compare = false;
    if (text) {
        std::string encoded;
        source = consume_text(codeset, provider);
        if (!convert(codeset.encoder, source, encoded)) return 0;
        stream.assign(encoded.begin(), encoded.end());
        // glibc's Chinese decoders ignore, or refuse, a new G1 designation
        // while G1 is invoked, which their encoders write: there the text
        // the encoder was given is the reference.
        if (!convert(codeset.reference, encoded, expected)) expected = source;
        compare = true;
    } else {
        stream = ttyxlat::fuzzing::consume_stream(provider);
    }

    ttyxlat::filter_state in_blocks;
    ttyxlat::testing::recording_sink blocks_sink;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::filter_output(in_blocks, tables, codeset.codec, bytes, n, *staging, blocks_sink),
              "filter_output failed on a sink that never fails");
        check(staging->staged == 0, "filter_output left bytes staged");
    });
    ttyxlat::filter_state in_one_call;
    ttyxlat::testing::recording_sink whole_sink;
    check(ttyxlat::filter_output(in_one_call, tables, codeset.codec, stream.data(), static_cast<int>(stream.size()), *staging,
                                 whole_sink),
          "filter_output failed on a sink that never fails");
    check(in_blocks.mapping_on == in_one_call.mapping_on && same_state(in_blocks.codec.iso2022, in_one_call.codec.iso2022),
          "splitting the stream changed the decoder's state");
    check(ttyxlat::finish_output(in_blocks, codeset.codec, *staging, blocks_sink), "finish_output failed");
    check(ttyxlat::finish_output(in_one_call, codeset.codec, *staging, whole_sink), "finish_output failed");
    check(!ttyxlat::partial_character_held(in_one_call.codec.iso2022), "a character is still held at the end");
    check_writes(blocks_sink);
    check_writes(whole_sink);
    check(blocks_sink.all() == whole_sink.all(), "splitting the stream changed the output");
    if (compare) check(matches_line_by_line(ttyxlat::testing::without_ascii_designations(whole_sink.all()), expected, source, stream),
                       "the output differs from iconv on the whole text and from the text encoded");
    return 0;
}
