// Codeset names that iconv and the C library take for one codeset, and
// names of codesets that only look alike.
#include "codeset/codeset_identity.h"

#include <gtest/gtest.h>

namespace ttyxlat {
namespace {

TEST(SameCodeset, NamesOfOneCodeset) {
    const std::pair<const char*, const char*> same[] = {
        {"KOI8-R", "koi8r"}, {"EUC-JP", "eucJP"}, {"UTF-8", "utf8"}, {"GB2312", "EUC-CN"},
        {"CP1251", "WINDOWS-1251"}, {"ISO-8859-1", "LATIN1"}, {"SHIFT_JIS", "SJIS"},
    };
    for (const auto& [first, second] : same) EXPECT_TRUE(same_codeset(first, second)) << first << " " << second;
}

TEST(SameCodeset, CodesetsThatOnlyLookAlike) {
    const std::pair<const char*, const char*> different[] = {
        {"KOI8-R", "KOI8-U"}, {"GBK", "GB2312"}, {"GBK", "GB18030"}, {"ISO-8859-1", "CP1252"},
        {"EUC-JP", "SHIFT_JIS"}, {"UTF-8", "ANSI_X3.4-1968"}, {"KOI8-R", "no-such-codeset"},
    };
    for (const auto& [first, second] : different)
        EXPECT_FALSE(same_codeset(first, second)) << first << " " << second;
}

}  // namespace
}  // namespace ttyxlat
