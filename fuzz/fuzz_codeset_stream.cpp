// The streaming converters of the multi-byte codesets, both directions, on
// this machine's iconv. The codeset, the output filter's control bytes and
// escape table and the cuts between reads come from the first bytes.
//
// Shell to user: the stream cut into reads gives the same output, and
// leaves the same state, as one read; no write is empty or larger than the
// staging buffer; and, with nothing switching translation, the output is
// that of a reference that asks iconv about one character at a time, from
// the byte where it begins: a byte below 0x80 passes, a character that
// iconv completes is its UTF-8, and anything else is U+FFFD for its first
// byte, with conversion going on at the next. Every input byte is thereby
// accounted for.
//
// User to shell: typed bytes cut into reads give what one read gives, the
// same bells included; no write is empty or larger than the staging buffer;
// the user's terminal gets nothing but bells. And each typed character the
// codeset has gives bytes that read back (through iconv) to a character
// giving those same bytes.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "codeset/codeset_encoder.h"
#include "input/input_walk.h"
#include "output/output_filter.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"
#include "codeset/shell_codec_builder.h"

using ttyxlat::fuzzing::check;
using ttyxlat::testing::character_conversion;
using ttyxlat::testing::convert_character;

namespace {

constexpr const char* codesets[] = {"EUC-JP", "SHIFT_JIS", "CP932", "GBK",
                                    "GB18030", "BIG5", "EUC-KR", "UTF-8",
                                    "CP949", "EUC-TW", "JOHAB", "EUC-CN",
                                    "CP936", "CP950", "EUC-JP-MS",
                                    // Their encoders hold a base letter back for a
                                    // combining mark: from here on.
                                    "BIG5-HKSCS", "EUC-JISX0213", "SHIFT_JISX0213"};
constexpr int first_holding_codeset = 15;
constexpr int codeset_count = sizeof codesets / sizeof codesets[0];
const std::string replacement = "\xEF\xBF\xBD";

// Built once per codeset: iconv's tables take milliseconds to make.
struct prepared {
    ttyxlat::translation_tables tables;
    ttyxlat::shell_codec codec;
    ttyxlat::string_table* escape_strings = nullptr;
    iconv_t reference = reinterpret_cast<iconv_t>(-1);
    iconv_t encoder_check = reinterpret_cast<iconv_t>(-1);
    // A base letter and its mark cut apart by a read go as two characters,
    // so reads may change what the shell gets.
    bool holds_back = false;
};

prepared* prepare(int index) {
    static prepared* cache[codeset_count] = {};
    if (cache[index]) return cache[index];
    auto* made = new prepared();
    ttyxlat::fuzzing::build_codeset_or_stop(made->tables, made->codec, codesets[index]);
    check(made->codec.multi_byte != nullptr, "a multi-byte codeset took the single-byte path");
    ttyxlat::leave_input_to_converter(made->tables);
    made->escape_strings = made->tables.new_string_table();
    const unsigned char marked[] = "<G>";
    (*made->escape_strings)['0'] = made->tables.new_string(marked, 3);
    (*made->escape_strings)['B'] = made->tables.new_string(marked, 0);
    (*made->escape_strings)[0xA4] = made->tables.new_string(marked, 1);
    made->reference = iconv_open("UTF8", codesets[index]);
    made->encoder_check = iconv_open("UTF8", codesets[index]);
    made->holds_back = index >= first_holding_codeset;
    cache[index] = made;
    return made;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string reference_output(iconv_t descriptor, const std::vector<unsigned char>& stream) {
    std::string out;
    const int n = static_cast<int>(stream.size());
    int i = 0;
    while (i < n) {
        if (stream[i] < 0x80) {
            out.push_back(static_cast<char>(stream[i++]));
            continue;
        }
        int taken = 0;
        std::string character;
        for (int count = 1; count <= 8 && i + count <= n; ++count) {
            if (count > 1 && is_control(stream[i + count - 1])) break;
            const character_conversion result = convert_character(descriptor, &stream[i], count, character);
            if (result == character_conversion::refused) break;
            if (result == character_conversion::converted) {
                taken = count;
                break;
            }
        }
        if (taken > 0 && !character.empty()) {
            out += character;
            i += taken;
        } else {
            out += replacement;
            i += 1;
        }
    }
    return out;
}

void check_writes(const ttyxlat::testing::recording_sink& sink) {
    for (const std::string& write : sink.writes)
        check(!write.empty() && write.size() <= ttyxlat::staging_limit,
              "a write is empty or larger than the staging buffer");
}

// Output direction; `plain`: no control bytes, no escape table, no ESC.
void check_output(prepared& codeset, FuzzedDataProvider& provider, ttyxlat::staging_area& staging) {
    ttyxlat::translation_tables& tables = codeset.tables;
    const bool plain = provider.ConsumeBool();
    tables.map_off_char = plain ? 0 : provider.ConsumeIntegral<unsigned char>();
    tables.map_on_char = plain ? 0 : provider.ConsumeIntegral<unsigned char>();
    tables.escape_table = !plain && provider.ConsumeBool() ? codeset.escape_strings : nullptr;
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);
    if (plain)
        for (unsigned char& c : stream)
            if (c == 0x1B) c = 0x1A;

    ttyxlat::filter_state in_blocks;
    ttyxlat::testing::recording_sink blocks_sink;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::filter_output(in_blocks, tables, codeset.codec, bytes, n, staging, blocks_sink),
              "filter_output failed on a sink that never fails");
        check(staging.staged == 0, "filter_output left bytes staged");
    });
    ttyxlat::filter_state in_one_call;
    ttyxlat::testing::recording_sink whole_sink;
    check(ttyxlat::filter_output(in_one_call, tables, codeset.codec, stream.data(), static_cast<int>(stream.size()),
                                 staging, whole_sink),
          "filter_output failed on a sink that never fails");
    check(ttyxlat::fuzzing::same_filter_state(in_blocks, in_one_call),
          "splitting the stream changed the filter state");
    check(ttyxlat::finish_output(in_blocks, codeset.codec, staging, blocks_sink), "finish_output failed");
    check(ttyxlat::finish_output(in_one_call, codeset.codec, staging, whole_sink), "finish_output failed");
    check(!ttyxlat::holding_character(in_one_call.codec.stream), "a character is still held at the end");
    check_writes(blocks_sink);
    check_writes(whole_sink);
    const std::string whole = whole_sink.all();
    check(blocks_sink.all() == whole, "splitting the stream changed the output");
    // The reference asks iconv up to eight times per byte: only short
    // streams, or the run is spent there.
    if (plain && stream.size() <= 4096)
        check(whole == reference_output(codeset.reference, stream),
              "the output differs from one character at a time through iconv");
}

// Input direction: any typed bytes, cut into reads, through the input
// pipeline with the codeset's encoder.
void check_typed_stream(prepared& codeset, FuzzedDataProvider& provider, ttyxlat::staging_area& staging) {
    ttyxlat::translation_tables& tables = codeset.tables;
    ttyxlat::codeset_encoder encoder(codeset.codec.multi_byte->utf8_to_codeset());
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::input_pipeline in_blocks;
    in_blocks.encoder = &encoder;
    ttyxlat::testing::recording_sink blocks_shell, blocks_user;
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(ttyxlat::translate_input(in_blocks, tables, bytes, n, staging, blocks_shell, blocks_user),
              "translate_input failed on sinks that never fail");
        check(staging.staged == 0, "translate_input left bytes staged");
    });
    ttyxlat::input_pipeline in_one_call;
    in_one_call.encoder = &encoder;
    ttyxlat::testing::recording_sink whole_shell, whole_user;
    check(ttyxlat::translate_input(in_one_call, tables, stream.data(), static_cast<int>(stream.size()),
                                   staging, whole_shell, whole_user),
          "translate_input failed on sinks that never fail");
    check_writes(blocks_shell);
    check_writes(whole_shell);
    if (!codeset.holds_back) {
        check(blocks_shell.all() == whole_shell.all(), "splitting the typed bytes changed what the shell got");
        check(blocks_user.all() == whole_user.all(), "splitting the typed bytes changed the bells");
    }
    check(in_blocks.assembly.step == in_one_call.assembly.step,
          "splitting the typed bytes changed the character held");
    check(in_blocks.cursor.at_root() && in_one_call.cursor.at_root(), "the walk left the root");
    for (char c : whole_user.all()) check(c == '\x07', "the user's terminal got something but a bell");
}

// Input direction: characters made from the input's bytes.
void check_input(prepared& codeset, FuzzedDataProvider& provider) {
    const ttyxlat::multibyte_codeset& multibyte = *codeset.codec.multi_byte;
    while (provider.remaining_bytes() > 0) {
        std::uint32_t code = provider.ConsumeIntegralInRange<std::uint32_t>(0x80, 0x10FFFF);
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        unsigned char utf8[4];
        int length;
        if (code < 0x800) {
            utf8[0] = static_cast<unsigned char>(0xC0 | code >> 6);
            length = 2;
        } else if (code < 0x10000) {
            utf8[0] = static_cast<unsigned char>(0xE0 | code >> 12);
            length = 3;
        } else {
            utf8[0] = static_cast<unsigned char>(0xF0 | code >> 18);
            length = 4;
        }
        for (int j = 1; j < length; ++j)
            utf8[j] = static_cast<unsigned char>(0x80 | ((code >> (6 * (length - 1 - j))) & 0x3F));
        unsigned char out[16];
        const int count = ttyxlat::encode_in_codeset(multibyte.utf8_to_codeset(), utf8, length, out, sizeof out);
        check(count >= 0 && count <= static_cast<int>(sizeof out), "the encoder overran its room");
        if (count == 0) continue;
        // The bytes read back to a character that gives them again.
        std::string back;
        check(convert_character(codeset.encoder_check, out, count, back) == character_conversion::converted,
              "the codeset's bytes for a typed character do not read back");
        unsigned char again[16];
        const int again_count = ttyxlat::encode_in_codeset(
            multibyte.utf8_to_codeset(), reinterpret_cast<const unsigned char*>(back.data()), static_cast<int>(back.size()),
            again, sizeof again);
        if (back.size() <= 4)
            check(again_count == count && std::memcmp(again, out, static_cast<std::size_t>(count)) == 0,
                  "a typed character's bytes do not come back the same");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* staging = new ttyxlat::staging_area();
    FuzzedDataProvider provider(data, size);
    prepared& codeset = *prepare(provider.ConsumeIntegralInRange(0, codeset_count - 1));
    switch (provider.ConsumeIntegralInRange(0, 3)) {
    case 0:
        check_input(codeset, provider);
        break;
    case 1:
        check_typed_stream(codeset, provider, *staging);
        break;
    default:
        check_output(codeset, provider, *staging);
        break;
    }
    return 0;
}
