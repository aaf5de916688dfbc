// Typed characters a single-byte codeset's table lacks that iconv writes as
// several bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "codeset/shell_codec_builder.h"
#include "input/trie_encoder.h"
#include "support/iconv_reference.h"
#include "support/codeset_in_place.h"
#include "support/typed_text.h"
#include "tables/tables.h"

namespace ttyxlat {
namespace {

// Each row is one character in UTF-8, paired with the codeset it is typed under.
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
        // Fresh tables and codec for each row, so no sequence from the previous codeset can answer
        // for this one; init_tables has to run before the build fills them.
        translation_tables tables;
        shell_codec codec;
        init_tables(tables);
        ASSERT_EQ(testing::build_codeset_in_place(tables, codec, c.codeset, stderr), 0) << c.codeset;
        // Declared after the tables and codec it is given, so it is destroyed before them.
        trie_encoder typing(tables, &codec.single_byte->writer());
        const typed_character typed = testing::typed_from(c.utf8);
        unsigned char sent[max_encoded_character];
        const int count = typing.encode(typed, sent);
        // Stops here on a count of 0, a refusal, before the count is used as a string length
        // below.
        ASSERT_GT(count, 0) << c.codeset << " " << c.utf8;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(sent), count), testing::convert_whole(c.codeset, "UTF8", c.utf8))
            << c.codeset << " " << c.utf8;
    }
    // What iconv cannot write is refused.
    translation_tables tables;
    shell_codec codec;
    init_tables(tables);
    ASSERT_EQ(testing::build_codeset_in_place(tables, codec, "CP1258", stderr), 0);
    trie_encoder typing(tables, &codec.single_byte->writer());
    // U+65E5 is the three bytes E6 97 A5; the fourth is padding that the length 3 leaves out.
    typed_character ideograph{{0xE6, 0x97, 0xA5, 0}, 3};
    unsigned char sent[max_encoded_character];
    // Refusal is a count of 0, with no substitute character sent.
    EXPECT_EQ(typing.encode(ideograph, sent), 0);
}

}  // namespace
}  // namespace ttyxlat
