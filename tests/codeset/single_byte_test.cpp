// Every single-byte codeset iconv lists, byte by byte, against iconv
// converting that byte alone from the initial state and flushed; typed
// characters the table lacks that iconv writes as several bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "codeset/codeset_list.h"
#include "codeset/codeset_tables.h"
#include "input/trie_encoder.h"
#include "pty/program_output.h"
#include "support/iconv_reference.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

const std::string fffd = "\xEF\xBF\xBD";
const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

// One conversion from the initial state, flushed; false when iconv refuses.
bool convert_alone(iconv_t descriptor, const std::string& input, std::string& output) {
    return testing::convert_character(descriptor, reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size()), output) ==
           testing::character_conversion::converted;
}

// One whole character of at most four bytes, and not a NUL.
bool one_character(const std::string& utf8) {
    if (utf8.empty() || utf8[0] == '\0') return false;
    const unsigned char first = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    return length == utf8.size();
}

std::string output_of(const translation_tables& tables, unsigned char b) {
    const table_string& entry = (*tables.output_table)[b];
    return std::string(reinterpret_cast<const char*>(entry.bytes), entry.length);
}

std::vector<std::string> iconv_names() {
    static const char* const arguments[] = {"iconv", "-l", nullptr};
    std::string listing, failure;
    if (!read_program_output(arguments, listing, failure)) return {};
    return iconv_list_names(listing);
}

TEST(single_byte_codesets, every_byte_of_every_listed_codeset_both_ways) {
    const std::vector<std::string> names = iconv_names();
    if (names.empty()) GTEST_SKIP() << "iconv -l lists nothing here";
    int single_byte = 0;
    for (const std::string& name : names) {
        translation_tables tables;
        init_tables(tables);
        std::FILE* messages = std::tmpfile();
        const int built = build_codeset_tables(tables, name.c_str(), messages);
        std::fclose(messages);
        if (built != 0 || tables.multibyte) continue;
        ++single_byte;
        iconv_t to_utf8 = iconv_open("UTF8", name.c_str());
        iconv_t from_utf8 = iconv_open(name.c_str(), "UTF8");
        ASSERT_NE(to_utf8, no_descriptor) << name;
        ASSERT_NE(from_utf8, no_descriptor) << name;
        trie_encoder typing(tables, tables.single_byte_writer.get());
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string utf8;
            const bool converted = convert_alone(to_utf8, std::string(1, static_cast<char>(b)), utf8);
            const bool character = converted && one_character(utf8);
            EXPECT_EQ(output_of(tables, static_cast<unsigned char>(b)), character ? utf8 : fffd)
                << name << " byte " << std::hex << b;
            if (!character) continue;
            // Typing the character sends a byte that reads back as it (of
            // two bytes with the same character, the table keeps one).
            typed_character typed;
            typed.length = static_cast<int>(utf8.size());
            std::copy(utf8.begin(), utf8.end(), typed.bytes);
            unsigned char sent[max_encoded_character];
            const int count = utf8.size() == 1 ? 1 : typing.encode(typed, sent);
            input_cursor at_root;
            if (utf8.size() == 1) sent[0] = static_cast<unsigned char>(step_input(tables, at_root, typed.bytes[0]) & 0xFF);
            ASSERT_GT(count, 0) << name << " byte " << std::hex << b;
            std::string back;
            EXPECT_TRUE(convert_alone(to_utf8, std::string(reinterpret_cast<char*>(sent), count), back) &&
                        back == utf8)
                << name << " byte " << std::hex << b;
        }
        iconv_close(to_utf8);
        iconv_close(from_utf8);
    }
    EXPECT_GT(single_byte, 0);
}

struct typed_case {
    const char* codeset;
    const char* utf8;
};

TEST(single_byte_codesets, a_character_the_table_lacks_is_sent_as_iconv_writes_it) {
    const typed_case cases[] = {
        {"CP1258", "\xE1\xBA\xAB"},  // ẫ: a-circumflex and a combining tilde
        {"CP1258", "\xE1\xBB\x87"},  // ệ
        {"CP1255", "\xEF\xAC\xAE"},  // אַ: alef and patah
        {"TCVN5712-1", "\xE1\xBA\xB6"},  // Ặ
    };
    for (const typed_case& c : cases) {
        if (!testing::iconv_knows(c.codeset)) continue;
        translation_tables tables;
        init_tables(tables);
        ASSERT_EQ(build_codeset_tables(tables, c.codeset, stderr), 0) << c.codeset;
        trie_encoder typing(tables, tables.single_byte_writer.get());
        typed_character typed;
        typed.length = static_cast<int>(std::string(c.utf8).size());
        std::copy_n(c.utf8, typed.length, typed.bytes);
        unsigned char sent[max_encoded_character];
        const int count = typing.encode(typed, sent);
        ASSERT_GT(count, 0) << c.codeset << " " << c.utf8;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(sent), count), testing::convert_whole(c.codeset, "UTF8", c.utf8))
            << c.codeset << " " << c.utf8;
    }
    // What iconv cannot write is refused.
    translation_tables tables;
    init_tables(tables);
    ASSERT_EQ(build_codeset_tables(tables, "CP1258", stderr), 0);
    trie_encoder typing(tables, tables.single_byte_writer.get());
    typed_character ideograph{{0xE6, 0x97, 0xA5, 0}, 3};
    unsigned char sent[max_encoded_character];
    EXPECT_EQ(typing.encode(ideograph, sent), 0);
}

}  // namespace
}  // namespace ttyxlat
