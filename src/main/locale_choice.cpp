/*
 * Takes locale names apart and ranks candidates by how near they are to the user's language.
 * choose_locale picks among installed locales, while localedef_command picks from a list of
 * supported ones and builds a command line from the result. Both ask the caller's same_codeset
 * whether two codeset names mean the same, and both remember its answers. Nothing here reads the
 * environment or keeps state between calls.
 */
#include "main/locale_choice.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace ttyxlat {

namespace {

// "ru_RU.KOI8-R" gives "ru". With no underscore, find returns npos and substr keeps the whole, so
// "C.UTF-8" gives "C".
std::string language_of(const std::string& locale) {
    const std::string both = language_and_territory(locale);
    return both.substr(0, both.find('_'));
}

// The C library's own locales, which say nothing of a language.
bool is_neutral(const std::string& locale) {
    const std::string language = language_of(locale);
    return language == "C" || language == "POSIX";
}

}  // namespace

user_locale user_ctype_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", lc_all}, {"LC_CTYPE", lc_ctype}, {"LANG", lang}};
    // The array's order is the precedence: an empty LC_ALL is passed over, and the first value
    // with text decides.
    for (const auto& [variable, value] : variables) {
        if (value && *value) return user_locale{value, variable};
    }
    return user_locale{};
}

std::string language_and_territory(const std::string& locale) {
    return locale.substr(0, locale.find_first_of(".@"));
}

std::string codeset_in_name(const std::string& locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string::npos) return "";
    // The search for "@" starts at the dot. In "ru_RU.KOI8-R@x" the dot is at 5 and the "@" at 12,
    // so 12 - 5 - 1 = 6 characters are taken.
    const std::size_t at = locale.find('@', dot);
    return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

locale_outcome choose_locale(const std::string& codeset, const user_locale& user,
                             const std::string& user_codeset, const std::vector<installed_locale>& installed,
                             const codeset_comparison& same_codeset) {
    if (same_codeset(user_codeset, codeset)) return locale_outcome{locale_verdict::kept, user.name};
    const std::string user_both = language_and_territory(user.name);
    const std::string user_language = language_of(user.name);
    // Lower ranks first.
    auto rank = [&](const std::string& name) {
        // For a user of ru_UA, a ru_UA locale ranks 0, ru_RU 1, bg_BG 2 and C 3. The match with
        // the user comes before the neutral test, so for a user of "C" a "C.UTF-8" ranks 0, not 3.
        if (language_and_territory(name) == user_both) return 0;
        if (language_of(name) == user_language) return 1;
        return is_neutral(name) ? 3 : 2;
    };
    // Points into `installed`, so the name is copied into the outcome before returning.
    const installed_locale* best = nullptr;
    int best_rank = 0;
    // Each codeset asked about once: many locales share few codesets.
    std::vector<std::pair<std::string, bool>> verdicts;
    for (const installed_locale& candidate : installed) {
        auto known = std::find_if(verdicts.begin(), verdicts.end(),
                                  [&](const auto& verdict) { return verdict.first == candidate.codeset; });
        if (known == verdicts.end()) {
            verdicts.emplace_back(candidate.codeset, same_codeset(candidate.codeset, codeset));
            // Adding to the vector may move its elements, so the iterator is taken anew.
            known = verdicts.end() - 1;
        }
        if (!known->second) continue;
        const int candidate_rank = rank(candidate.name);
        // Equal ranks go to the smaller name, which makes the choice independent of the order of
        // `installed`.
        if (!best || candidate_rank < best_rank || (candidate_rank == best_rank && candidate.name < best->name)) {
            best = &candidate;
            best_rank = candidate_rank;
        }
    }
    if (!best) return locale_outcome{locale_verdict::none_installed, ""};
    return locale_outcome{locale_verdict::chosen, best->name};
}

std::string localedef_command(const std::string& codeset, const user_locale& user, const std::string& supported,
                              const codeset_comparison& same_codeset) {
    // A user of the C library's own locale is offered English.
    const std::string user_both =
        is_neutral(user.name) || user.name.empty() ? std::string("en_US") : language_and_territory(user.name);
    const std::string user_language = user_both.substr(0, user_both.find('_'));
    // The user's language and territory first, then the language, then the
    // first in the list.
    std::string offered, offered_codeset;
    // One above the worst rank, 2, so the first line with a matching codeset is taken. The strict
    // comparison below then keeps the earlier of two equals.
    int offered_rank = 3;
    // The list names a few dozen codesets across hundreds of lines, and a
    // comparison may open iconv: each codeset is compared once.
    std::map<std::string, bool> compared;
    std::istringstream lines(supported);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, name_codeset;
        // Blank lines, lines with a single field and comment lines are skipped.
        if (!(fields >> name >> name_codeset) || name[0] == '#') continue;
        // The false is a placeholder, replaced at once when the name is new.
        const auto [known, first_time] = compared.try_emplace(name_codeset, false);
        if (first_time) known->second = same_codeset(name_codeset, codeset);
        if (!known->second) continue;
        const int rank = language_and_territory(name) == user_both ? 0 : language_of(name) == user_language ? 1 : 2;
        if (rank < offered_rank) {
            offered = name;
            offered_codeset = name_codeset;
            offered_rank = rank;
        }
    }
    std::string source, made;
    if (!offered.empty()) {
        // "sr_RS.UTF-8@latin" is made from the source "sr_RS@latin".
        const std::size_t dot = offered.find('.');
        source = offered;
        // In "sr_RS.UTF-8@latin" the dot is at 5 and the "@" at 11, so the six characters of
        // ".UTF-8" go. With no "@" the count is larger than what is left, and erase stops at the
        // end of the string.
        if (dot != std::string::npos) source.erase(dot, offered.find('@', dot) - dot);
        made = offered;
    } else {
        source = user_both;
        made = source + "." + codeset;
    }
    // An offered locale brings the list's own spelling of the codeset; otherwise the caller's
    // spelling is used.
    return "localedef -i " + source + " -f " + (offered.empty() ? codeset : offered_codeset) + " " + made;
}

}  // namespace ttyxlat
