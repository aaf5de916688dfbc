// The conversion of a UTF-8 shell's output for a terminal in another codeset
// (-t), on this machine's iconv. The terminal's codeset and the cuts between
// flushes come from the first bytes.
//
// The stream cut into flushes gives the same bytes as one flush; no write is
// empty; and the bytes are those of a reference that asks iconv about one
// character at a time, from the byte where it begins: a byte below 0x80
// passes, a character that iconv reads as UTF-8 is iconv's conversion of it
// (with transliteration, under C.UTF-8), and anything else is the
// conversion of U+FFFD for that byte, reading going on at the next.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "codeset/terminal_codeset.h"
#include "codeset/terminal_output.h"
#include "support/iconv_reference.h"
#include "support/recording_sink.h"

using ttyxlat::fuzzing::check;
using ttyxlat::testing::character_conversion;
using ttyxlat::testing::convert_character;

namespace {

constexpr const char* codesets[] = {"ISO-8859-1", "KOI8-R",    "CP1251", "EUC-JP",         "SHIFT_JIS",
                                    "GBK",        "BIG5",      "GB18030", "ANSI_X3.4-1968", "CP1252"};
constexpr int codeset_count = sizeof codesets / sizeof codesets[0];
const std::string replacement = "\xEF\xBF\xBD";

// Built once per codeset.
struct prepared {
    std::shared_ptr<ttyxlat::terminal_codeset> terminal;
    iconv_t utf8_reader = reinterpret_cast<iconv_t>(-1);
    const char* name = nullptr;
};

prepared* prepare(int index) {
    static prepared* cache[codeset_count] = {};
    if (cache[index]) return cache[index];
    auto* made = new prepared();
    FILE* messages = std::fopen("/dev/null", "w");
    check(messages != nullptr, "cannot open /dev/null");
    check(ttyxlat::build_terminal_codeset(made->terminal, codesets[index], messages) == 0 && made->terminal,
          "a terminal codeset was refused");
    // iconv's whole transliteration, as -c writes it: the live relay's fit
    // to the character's columns has tests of its own.
    made->terminal->fit_columns(false);
    std::fclose(messages);
    made->utf8_reader = iconv_open("UTF8", "UTF8");
    made->name = codesets[index];
    cache[index] = made;
    return made;
}

std::string reference_output(prepared& codeset, const std::vector<unsigned char>& stream) {
    std::string characters;  // valid UTF-8, U+FFFD for each byte that is none
    const int n = static_cast<int>(stream.size());
    int i = 0;
    while (i < n) {
        if (stream[i] < 0x80) {
            characters.push_back(static_cast<char>(stream[i++]));
            continue;
        }
        int taken = 0;
        std::string character;
        for (int count = 2; count <= 4 && i + count <= n; ++count) {
            const character_conversion result = convert_character(codeset.utf8_reader, &stream[i], count, character);
            if (result == character_conversion::refused) break;
            if (result == character_conversion::converted) {
                taken = count;
                break;
            }
        }
        // glibc also reads four-byte forms beyond U+10FFFF, which Unicode
        // and ttyxlat do not take for characters.
        if (taken == 4 && (stream[i] > 0xF4 || (stream[i] == 0xF4 && stream[i + 1] > 0x8F))) taken = 0;
        if (taken > 0) {
            characters += character;
            i += taken;
        } else {
            characters += replacement;
            i += 1;
        }
    }
    // One character at a time: a whole text may be transliterated otherwise
    // where sequences of characters have their own.
    std::string out;
    std::size_t at = 0;
    while (at < characters.size()) {
        const unsigned char first = static_cast<unsigned char>(characters[at]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        const std::string character = characters.substr(at, length);
        out += first < 0x80 ? character : ttyxlat::testing::transliterate_whole(codeset.name, character);
        at += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    prepared& codeset = *prepare(provider.ConsumeIntegralInRange(0, codeset_count - 1));
    const std::vector<int> lengths = ttyxlat::fuzzing::consume_block_lengths(provider);
    const std::vector<unsigned char> stream = ttyxlat::fuzzing::consume_stream(provider);

    ttyxlat::testing::recording_sink blocks_sink;
    auto in_blocks = std::make_unique<ttyxlat::terminal_output>(*codeset.terminal, blocks_sink);
    ttyxlat::fuzzing::for_each_block(stream, lengths, [&](const unsigned char* bytes, int n) {
        check(in_blocks->write_bytes(bytes, static_cast<std::size_t>(n)), "a write failed on a sink that never fails");
    });
    check(in_blocks->finish(), "finishing failed");
    ttyxlat::testing::recording_sink whole_sink;
    auto in_one = std::make_unique<ttyxlat::terminal_output>(*codeset.terminal, whole_sink);
    check(in_one->write_bytes(stream.data(), stream.size()) && in_one->finish(), "a write failed");
    for (const std::string& write : blocks_sink.writes) check(!write.empty(), "an empty write");
    const std::string whole = whole_sink.all();
    check(blocks_sink.all() == whole, "cutting the stream changed the output");
    // The reference asks iconv a few times per byte: only short streams.
    if (stream.size() <= 4096) check(whole == reference_output(codeset, stream), "the output differs from iconv");
    return 0;
}
