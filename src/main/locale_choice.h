// Which locale the programs ttyxlat starts get, so that they speak the
// codeset the shell's side is converted from: the user's own when its
// codeset is that one, else an installed locale of the codeset, the user's
// language and territory first. Pure: the installed locales and the codeset
// comparison are handed in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ttyxlat {

struct installed_locale {
    std::string name;     // as LC_ALL takes it: "ru_RU.koi8r"
    std::string codeset;  // as the C library calls it: "KOI8-R"
};

// The locale that decides the programs' characters, and where it came from:
// LC_ALL, else LC_CTYPE, else LANG (empty values skipped), else "C" from
// nowhere ("").
struct user_locale {
    std::string name = "C";
    std::string variable;
};

user_locale user_ctype_locale(const char* lc_all, const char* lc_ctype, const char* lang);

// "ru_RU.UTF-8@latin" -> "ru_RU", "C.UTF-8" -> "C", "POSIX" -> "POSIX".
std::string language_and_territory(const std::string& locale);

// The part of a locale name that names its codeset: "ru_RU.KOI8-R@x" ->
// "KOI8-R"; empty when there is none.
std::string codeset_in_name(const std::string& locale);

using codeset_comparison = std::function<bool(const std::string&, const std::string&)>;

enum class locale_verdict { kept, chosen, none_installed };

struct locale_outcome {
    locale_verdict verdict = locale_verdict::kept;
    std::string locale;  // chosen: the new LC_ALL
};

// With the user's locale of `codeset` already: kept. Otherwise the installed
// locale of the codeset in this order: the user's language and territory,
// then the user's language, then any other, the C library's own (C.*,
// POSIX) last; within each, the first name in byte order.
locale_outcome choose_locale(const std::string& codeset, const user_locale& user,
                             const std::string& user_codeset, const std::vector<installed_locale>& installed,
                             const codeset_comparison& same_codeset);

// The command that would make a locale of `codeset`: the locale Debian's
// list of supported locales (`supported`, the text of its SUPPORTED file:
// "name codeset" per line) offers for it, the user's language and territory
// first; without one, the user's language and territory (en_US for C and
// POSIX) with the codeset. "localedef -i ru_RU -f KOI8-R ru_RU.KOI8-R".
std::string localedef_command(const std::string& codeset, const user_locale& user, const std::string& supported,
                              const codeset_comparison& same_codeset);

}  // namespace ttyxlat
