// A transliteration cut or padded to the columns of the character it stands
// for, measured in the terminal's own codeset.
#include "codeset/transliteration_fit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "codeset/shell_codec_builder.h"
#include "support/iconv_reference.h"

namespace ttyxlat {
namespace {

// Gives null when the codeset cannot be opened, so each test asserts the pointer before using it.
std::unique_ptr<multibyte_codeset> open_codeset(const char* name) {
    usable_codeset opened;
    if (!open_usable_codeset(opened, name, stderr)) return nullptr;
    return std::make_unique<multibyte_codeset>(std::move(opened.conversions), opened.probe);
}

std::string fit(const std::string& text, int columns, const multibyte_codeset& codeset) {
    // The call is passed no buffer size, so a case's fitted result must stay within these 64
    // bytes.
    unsigned char out[64];
    const int count = fit_transliteration(reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<int>(text.size()), columns, codeset, out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(count));
}

TEST(TransliterationFit, SingleByteTerminal) {
    const auto latin1 = open_codeset("ISO-8859-1");
    ASSERT_TRUE(latin1);
    // Too long is cut ("EUR" in 1 column gives "E"), too short is padded with spaces, and an empty
    // text gives one "?" per column. " 1/2 " in 1 column keeps the "1", not its leading space.
    const struct {
        const char* text;
        int columns;
        const char* fitted;
    } cases[] = {
        {"EUR", 1, "E"},   {"--", 1, "-"},   {" 1/2 ", 1, "1"}, {"e", 1, "e"},
        {"?", 2, "? "},    {"", 1, "?"},     {"", 2, "??"},     {"EUR", 0, ""},
        {"EUR", 3, "EUR"}, {"\"", 1, "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(fit(c.text, c.columns, *latin1), c.fitted) << c.text << " " << c.columns;
}

TEST(TransliterationFit, DoubleByteCharactersTakeTwoColumnsHalfWidthOne) {
    if (!testing::iconv_knows("EUC-JP")) GTEST_SKIP() << "iconv has no EUC-JP";
    const auto euc_jp = open_codeset("EUC-JP");
    ASSERT_TRUE(euc_jp);
    const std::string wide = testing::convert_whole("EUC-JP", "UTF8", "中");
    const std::string narrow = testing::convert_whole("EUC-JP", "UTF8", "ｶ");
    // Half of a two-column character cannot be shown, so "?" fills the single column.
    EXPECT_EQ(fit(wide, 1, *euc_jp), "?");
    EXPECT_EQ(fit(wide, 2, *euc_jp), wide);
    // "a" leaves one column, too few for the wide character, so a space fills it.
    EXPECT_EQ(fit("a" + wide, 2, *euc_jp), "a ");
    // Each half-width kana is two bytes in EUC-JP but one column, so only the first fits.
    EXPECT_EQ(fit(narrow + narrow, 1, *euc_jp), narrow);
}

}  // namespace
}  // namespace ttyxlat
