// Every codeset name `iconv -l` lists on this machine, as -u takes it: a
// single-byte codeset byte by byte against iconv converting that byte alone
// (from the initial state, flushed), a multi-byte or stateful one on a text
// in several scripts that iconv round-trips in it, and a refused one with
// its one line.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "codeset/codeset_build.h"
#include "codeset/codeset_encoder.h"
#include "codeset/codeset_filter.h"
#include "codeset/codeset_list.h"
#include "codeset/iso2022_encoder.h"
#include "codeset/iso2022_reference.h"
#include "codeset/single_byte_codeset.h"
#include "input/trie_encoder.h"
#include "pty/program_output.h"
#include "support/iconv_reference.h"
#include "support/typed_text.h"

namespace ttyxlat {
namespace {

using testing::character_conversion;
using testing::typed_from;

const std::string fffd = "\xEF\xBF\xBD";
const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

std::vector<std::string> iconv_names() {
    static const char* const arguments[] = {"iconv", "-l", nullptr};
    std::string listing, failure;
    if (!read_program_output(arguments, listing, failure)) return {};
    return iconv_list_names(listing);
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> listed = iconv_names();
    return listed;
}

// What iconv gives for the bytes alone, from the initial state, flushed;
// empty when it refuses them.
std::string converted(iconv_t descriptor, const std::string& bytes) {
    std::string out;
    if (testing::convert_character(descriptor, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()), out) != character_conversion::converted)
        return {};
    return out;
}

int utf8_character_length(unsigned char first) {
    return first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
}

bool one_character(const std::string& utf8) {
    return !utf8.empty() && utf8[0] != '\0' &&
           static_cast<std::size_t>(utf8_character_length(static_cast<unsigned char>(utf8[0]))) == utf8.size();
}

// A character that is neither a C0 nor a C1 control, nor DEL.
bool printable(const std::string& utf8) {
    const unsigned char first = static_cast<unsigned char>(utf8[0]);
    if (first < 0x80) return first >= 0x20 && first != 0x7F;
    return !(first == 0xC2 && static_cast<unsigned char>(utf8[1]) < 0xA0);
}

std::string shown(const translation_tables& tables, unsigned char b) {
    const table_string& entry = (*tables.output_table)[b];
    if (!entry.present()) return std::string(1, static_cast<char>(b));
    return std::string(reinterpret_cast<const char*>(entry.bytes), entry.length);
}

// The bytes typing `utf8` (one character) sends under the trie.
std::string typed_bytes(const translation_tables& tables, trie_encoder& typing, const std::string& utf8) {
    if (utf8.size() == 1) {
        input_cursor at_root;
        return std::string(1, static_cast<char>(step_input(tables, at_root, static_cast<unsigned char>(utf8[0]))));
    }
    unsigned char sent[max_encoded_character];
    const int count = typing.encode(typed_from(utf8), sent);
    return count > 0 ? std::string(reinterpret_cast<char*>(sent), count) : std::string();
}

void check_single_byte(const std::string& name, translation_tables& tables, const shell_codec& codec) {
    ASSERT_EQ(load_tables(tables, nullptr, nullptr, stderr), map_load_result::loaded) << name;
    iconv_t to_utf8 = iconv_open("UTF8", name.c_str());
    ASSERT_NE(to_utf8, no_descriptor) << name;
    trie_encoder typing(tables, &codec.single_byte->writer());
    for (int b = 0; b <= 0xFF; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const std::string utf8 = converted(to_utf8, std::string(1, static_cast<char>(b)));
        std::string expected;
        bool typable = false;
        if (b >= 0x20 && b < 0x7F) {
            // Accepted only with ASCII's printable bytes.
            EXPECT_EQ(utf8, std::string(1, static_cast<char>(b))) << name << " byte " << std::hex << b;
            expected = utf8;
        } else if (b < 0x80) {
            const bool letter = one_character(utf8) && printable(utf8) && static_cast<unsigned char>(utf8[0]) >= 0x80;
            if (is_terminal_control(byte)) {
                EXPECT_EQ(utf8, std::string(1, static_cast<char>(b))) << name << " byte " << std::hex << b;
            }
            expected = letter ? utf8 : b == 0 ? std::string() : std::string(1, static_cast<char>(b));
            typable = letter;
        } else if (one_character(utf8)) {
            expected = utf8;
            typable = true;
        } else {
            // Several characters show all of them; nothing, or NUL, U+FFFD.
            const bool several = !utf8.empty() && utf8.find('\0') == std::string::npos;
            expected = several ? utf8 : fffd;
        }
        EXPECT_EQ(shown(tables, byte), expected) << name << " byte " << std::hex << b;
        if (!typable) continue;
        // Typing the character sends a byte that reads back as it (of two
        // bytes with the same character, the table keeps one).
        const std::string sent = typed_bytes(tables, typing, utf8);
        EXPECT_EQ(converted(to_utf8, sent), utf8) << name << " byte " << std::hex << b;
    }
    iconv_close(to_utf8);
}

// Latin, Greek, Cyrillic, kana, kanji, hangul and hanzi.
const char* const sample_characters[] = {
    "A", "z", " ", "é", "ß", "Ł", "α", "Ω", "Ж", "я", "か", "ア", "ﾊ", "漢", "字", "한", "글", "汉", "语", "€",
};

// The sample characters iconv writes in the codeset and reads back as they
// were, one after another.
std::string round_trip_text(const std::string& name) {
    iconv_t from_utf8 = iconv_open(name.c_str(), "UTF8");
    iconv_t to_utf8 = iconv_open("UTF8", name.c_str());
    std::string text;
    for (const char* character : sample_characters) {
        const std::string written = converted(from_utf8, character);
        if (!written.empty() && converted(to_utf8, written) == character) text += character;
    }
    iconv_close(from_utf8);
    iconv_close(to_utf8);
    return text + "\r\n";
}

void check_converted(const std::string& name, testing::converter_kind kind) {
    const std::string text = round_trip_text(name);
    const std::string stream = testing::convert_whole(name.c_str(), "UTF8", text);
    testing::codeset_filter built(name.c_str(), kind);
    // In one read, and cut into reads of 1 to 7 bytes, each run from the
    // relay's start.
    for (std::size_t size = 0; size <= 7; ++size) {
        built.state = filter_state{};
        built.sink = testing::recording_sink{};
        const std::size_t step = size == 0 ? stream.size() : size;
        for (std::size_t at = 0; at < stream.size(); at += step) built.read(stream.substr(at, step));
        built.finish();
        // A stateful codeset's designations of ASCII reach the terminal too.
        const std::string shown_text = kind == testing::converter_kind::stateful
                                           ? testing::without_ascii_designations(built.sink.all())
                                           : built.sink.all();
        EXPECT_EQ(shown_text, text) << name << " in reads of " << size;
    }
    // Typed, each character as its own keystroke: what reaches the shell
    // reads back as the character.
    unsigned char out[2 * max_encoded_character];
    for (std::size_t at = 0; at < text.size();) {
        const int length = utf8_character_length(static_cast<unsigned char>(text[at]));
        const std::string character = text.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (length == 1) continue;  // ASCII goes as it is
        std::optional<codeset_encoder> multi_byte;
        std::optional<iso2022_encoder> stateful;
        character_encoder& encoder =
            kind == testing::converter_kind::multi_byte
                ? static_cast<character_encoder&>(multi_byte.emplace(built.codec.multi_byte->utf8_to_codeset()))
                : stateful.emplace(*built.codec.iso2022);
        const int encoded = encoder.encode(typed_from(character), out);
        EXPECT_NE(encoded, 0) << name << " " << character;
        // A character held to see whether a mark follows comes on release.
        int count = encoded > 0 ? encoded : 0;
        count += encoder.release(out + count);
        const std::string sent(reinterpret_cast<char*>(out), static_cast<std::size_t>(count));
        EXPECT_EQ(testing::convert_whole("UTF8", name.c_str(), sent), character) << name << " typed";
    }
}

TEST(codeset_census, every_listed_name_converts_right_or_is_refused) {
    if (names().empty()) GTEST_SKIP() << "iconv -l lists nothing here";
    int single_byte = 0, multi_byte = 0, stateful = 0, refused = 0;
    for (const std::string& name : names()) {
        testing::codeset_build build(name.c_str());
        if (build.result != 0) {
            ++refused;
            // One line that names the codeset; a name iconv lists but does
            // not open both ways says so in its own words.
            EXPECT_EQ(std::count(build.messages.begin(), build.messages.end(), '\n'), 1) << name;
            const codeset_kind kind = kind_of_codeset(name.c_str());
            EXPECT_EQ(kind.path, codeset_path::refused) << name;
            if (kind.reason.rfind("Can't init iconv", 0) != 0) {
                EXPECT_EQ(build.messages, "ttyxlat: Codeset " + name + " refused: " + kind.reason + "\n");
            }
            continue;
        }
        if (build.codec.multi_byte) {
            ++multi_byte;
            check_converted(name, testing::converter_kind::multi_byte);
        } else if (build.codec.iso2022) {
            ++stateful;
            check_converted(name, testing::converter_kind::stateful);
        } else {
            ++single_byte;
            check_single_byte(name, build.tables, build.codec);
        }
    }
    std::printf("single-byte %d, multi-byte %d, stateful %d, refused %d\n", single_byte, multi_byte, stateful,
                refused);
}

}  // namespace
}  // namespace ttyxlat
