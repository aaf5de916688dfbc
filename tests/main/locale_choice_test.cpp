// The choice of the programs' locale, with lists of installed locales made
// up for each case and the codesets compared as the program compares them.
#include "main/locale_choice.h"

#include <gtest/gtest.h>

#include "codeset/codeset_identity.h"

namespace ttyxlat {
namespace {

// Follows a locale from the user's variables to a choice: the variables give a name, the name is
// split into territory and codeset, an installed locale is picked for the shell's codeset, and a
// localedef command is made up from a list of supported locales. The cases pass in the variables'
// values and both lists, so none sets the environment or asks the machine for its locales. The
// table-driven cases share one installed list, and a change to it can change what several of them
// expect.
TEST(UserCtypeLocale, LcAllThenLcCtypeThenLangEmptyValuesSkipped) {
    EXPECT_EQ(user_ctype_locale("ru_RU.KOI8-R", "de_DE.UTF-8", "en_US.UTF-8").name, "ru_RU.KOI8-R");
    EXPECT_EQ(user_ctype_locale("", "de_DE.UTF-8", "en_US.UTF-8").variable, "LC_CTYPE");
    EXPECT_EQ(user_ctype_locale(nullptr, nullptr, "en_US.UTF-8").variable, "LANG");
    // With no value left the name falls back to "C", and the empty variable tells this from a user
    // who set C.
    const user_locale none = user_ctype_locale(nullptr, "", nullptr);
    EXPECT_EQ(none.name, "C");
    EXPECT_EQ(none.variable, "");
}

TEST(LocaleName, LanguageTerritoryAndCodeset) {
    EXPECT_EQ(language_and_territory("sr_RS.UTF-8@latin"), "sr_RS");
    EXPECT_EQ(language_and_territory("C.UTF-8"), "C");
    EXPECT_EQ(language_and_territory("POSIX"), "POSIX");
    EXPECT_EQ(codeset_in_name("ru_RU.KOI8-R@x"), "KOI8-R");
    // No dot, so no codeset: "euro" is a modifier and must not be taken for one.
    EXPECT_EQ(codeset_in_name("de_DE@euro"), "");
}

// Not in name order: de_DE.utf8 stands before de_AT.utf8, so the cases expecting de_AT.utf8 fail
// if the first match in the list is taken. A new UTF-8 entry sorting before de_AT would change
// Utf8CLast.
const std::vector<installed_locale> installed = {
    {"C", "ANSI_X3.4-1968"},        {"C.utf8", "UTF-8"},         {"POSIX", "ANSI_X3.4-1968"},
    {"en_US.utf8", "UTF-8"},        {"ja_JP.eucjp", "EUC-JP"},    {"ru_RU.koi8r", "KOI8-R"},
    {"ru_UA.koi8r", "KOI8-R"},      {"uk_UA.koi8u", "KOI8-U"},    {"de_DE.utf8", "UTF-8"},
    {"de_AT.utf8", "UTF-8"},        {"zh_CN.gb2312", "GB2312"},   {"zh_CN.gbk", "GBK"},
    {"ru_RU.utf8", "UTF-8"},
};

struct choice_case {
    const char* name;
    const char* codeset;  // the shell's side
    const char* user;
    // Given apart from the name, since a name such as "C" has no codeset in it.
    const char* user_codeset;
    locale_verdict verdict;
    // Compared only when the verdict is chosen; the "" in other rows is not checked.
    const char* locale;  // chosen
};

class LocaleChoice : public ::testing::TestWithParam<choice_case> {};

TEST_P(LocaleChoice, FollowsTheCodeset) {
    const choice_case& c = GetParam();
    const locale_outcome outcome =
        choose_locale(c.codeset, user_locale{c.user, "LANG"}, c.user_codeset, installed, same_codeset);
    EXPECT_EQ(outcome.verdict, c.verdict);
    if (c.verdict == locale_verdict::chosen) {
        EXPECT_EQ(outcome.locale, c.locale);
    }
}

// For UTF-8, de_AT gets its own territory's locale, de_CH has none and gets de_AT.utf8 by
// language, and fr_FR matches neither and gets de_AT.utf8 as first by name, with C.utf8 held back.
const choice_case choice_cases[] = {
    // Codesets are compared as the C library names them, not as spelled.
    {"KeptWhenSpelledOtherwise", "koi8r", "ru_RU.KOI8-R", "KOI8-R", locale_verdict::kept, ""},
    {"KeptEucJp", "eucJP", "ja_JP.eucJP", "EUC-JP", locale_verdict::kept, ""},
    {"UsersLanguageAndTerritory", "KOI8-R", "ru_UA.UTF-8", "UTF-8", locale_verdict::chosen, "ru_UA.koi8r"},
    {"AnyOfTheCodesetFirstByName", "KOI8-R", "en_US.UTF-8", "UTF-8", locale_verdict::chosen, "ru_RU.koi8r"},
    {"SameCodesetUnderAnotherName", "EUC-CN", "en_US.UTF-8", "UTF-8", locale_verdict::chosen, "zh_CN.gb2312"},
    {"GbkIsNotGb2312", "GBK", "en_US.UTF-8", "UTF-8", locale_verdict::chosen, "zh_CN.gbk"},
    {"KoiUIsNotKoiR", "KOI8-U", "ru_RU.UTF-8", "UTF-8", locale_verdict::chosen, "uk_UA.koi8u"},
    {"NoneInstalled", "ISO-8859-7", "en_US.UTF-8", "UTF-8", locale_verdict::none_installed, ""},
    // UTF-8 for a terminal in another codeset (-t): the user's language.
    {"Utf8ForTheUsersTerritory", "UTF-8", "de_AT.ISO-8859-1", "ISO-8859-1", locale_verdict::chosen,
     "de_AT.utf8"},
    {"Utf8ForTheUsersLanguage", "UTF-8", "de_CH.ISO-8859-1", "ISO-8859-1", locale_verdict::chosen,
     "de_AT.utf8"},
    // C.UTF-8 last, but first for a user of the C locale.
    {"Utf8CLast", "UTF-8", "fr_FR.ISO-8859-1", "ISO-8859-1", locale_verdict::chosen, "de_AT.utf8"},
    {"Utf8ForTheCLocale", "UTF-8", "C", "ANSI_X3.4-1968", locale_verdict::chosen, "C.utf8"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LocaleChoice, ::testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocaleChoice, CUtf8WhenNothingElseHasTheCodeset) {
    // ru_RU.koi8r matches the user's language but not UTF-8, so the codeset outweighs the
    // language.
    const std::vector<installed_locale> few = {{"C.utf8", "UTF-8"}, {"ru_RU.koi8r", "KOI8-R"}};
    const locale_outcome outcome =
        choose_locale("UTF-8", user_locale{"ru_RU.KOI8-R", "LC_ALL"}, "KOI8-R", few, same_codeset);
    EXPECT_EQ(outcome.verdict, locale_verdict::chosen);
    EXPECT_EQ(outcome.locale, "C.utf8");
}

TEST(LocaledefCommand, FromTheSupportedListElseTheUsersLanguage) {
    const std::string supported =
        "# comment\nja_JP.EUC-JP EUC-JP\nru_RU.KOI8-R KOI8-R\nru_UA.KOI8-U KOI8-U\nzh_CN.GBK GBK\n"
        "zh_SG.GBK GBK\nsr_RS@latin UTF-8\n";
    const user_locale english{"en_US.UTF-8", "LANG"};
    // Asked for as "koi8r", but the command takes the list's spelling, KOI8-R.
    EXPECT_EQ(localedef_command("koi8r", english, supported, same_codeset),
              "localedef -i ru_RU -f KOI8-R ru_RU.KOI8-R");
    // zh_SG is the second GBK line; the user's territory puts it before zh_CN.
    EXPECT_EQ(localedef_command("GBK", user_locale{"zh_SG.UTF-8", "LANG"}, supported, same_codeset),
              "localedef -i zh_SG -f GBK zh_SG.GBK");
    EXPECT_EQ(localedef_command("GBK", english, supported, same_codeset), "localedef -i zh_CN -f GBK zh_CN.GBK");
    // No line has this codeset, so the name is joined from the user's el_GR and the codeset as
    // given.
    EXPECT_EQ(localedef_command("ISO-8859-7", user_locale{"el_GR.UTF-8", "LANG"}, supported, same_codeset),
              "localedef -i el_GR -f ISO-8859-7 el_GR.ISO-8859-7");
    EXPECT_EQ(localedef_command("ISO-8859-7", user_locale{}, "", same_codeset),
              "localedef -i en_US -f ISO-8859-7 en_US.ISO-8859-7");
    // Not the first in the list for a user of the C locale: English.
    EXPECT_EQ(localedef_command("ISO-8859-1", user_locale{"C.UTF-8", "LANG"},
                                "aa_DJ ISO-8859-1\nde_DE ISO-8859-1\nen_US ISO-8859-1\n", same_codeset),
              "localedef -i en_US -f ISO-8859-1 en_US");
    // No line for de_AT, so de_DE wins by language over aa_DJ, the first line. The new locale
    // keeps the list's name, with no codeset added.
    EXPECT_EQ(localedef_command("ISO-8859-1", user_locale{"de_AT.UTF-8", "LANG"},
                                "aa_DJ ISO-8859-1\nde_DE ISO-8859-1\nen_US ISO-8859-1\n", same_codeset),
              "localedef -i de_DE -f ISO-8859-1 de_DE");
}

}  // namespace
}  // namespace ttyxlat
