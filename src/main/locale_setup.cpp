/*
 * Gives the programs started later a locale that fits the shell's codeset, by setting LC_ALL in
 * this process's environment. The user's locale is read from the environment and kept if its
 * codeset already matches. Otherwise the installed locales are gathered from `locale -a` and
 * LOCPATH, each is loaded to learn its codeset, and choose_locale picks one. When none fits, the
 * environment stays as it was and a warning may suggest a command. Each outcome comes back as one
 * line of text.
 */
#include "main/locale_setup.h"

#include <dirent.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "codeset/codeset_identity.h"
#include "main/locale_choice.h"
#include "diagnostics/messages.h"
#include "pty/program_output.h"

namespace ttyxlat {

namespace {

// What the C library calls the codeset of `locale`; for one it cannot load,
// what the name says (a locale meant for another machine, over ssh), else
// ASCII, as the C library then falls back to "C".
std::string codeset_of_locale(const std::string& locale) {
    // newlocale makes a separate object and leaves the process's own locale alone. The codeset
    // name belongs to that object, so it is copied into a string before freelocale.
    if (locale_t loaded = newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(nullptr))) {
        std::string codeset = nl_langinfo_l(CODESET, loaded);
        freelocale(loaded);
        return codeset;
    }
    const std::string named = codeset_in_name(locale);
    return named.empty() ? "ANSI_X3.4-1968" : named;
}

// The subfolders of LOCPATH's folders that hold a locale: `locale -a` lists
// only the system's.
void add_locpath_names(std::vector<std::string>& names) {
    // LOCPATH is a list of folders separated by colons; empty items and folders that cannot be
    // opened are skipped.
    const char* locpath = std::getenv("LOCPATH");
    if (!locpath) return;
    std::istringstream folders(locpath);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        DIR* directory = opendir(folder.c_str());
        if (!directory) continue;
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            struct stat status;
            // An LC_CTYPE entry marks a subfolder as a locale. The test of the first character
            // leaves out "." and ".." along with hidden names.
            if (name[0] != '.' && stat((folder + "/" + name + "/LC_CTYPE").c_str(), &status) == 0)
                names.push_back(name);
        }
        closedir(directory);
    }
}

// Every locale the C library can load here, with its codeset.
std::vector<installed_locale> installed_locales() {
    std::vector<std::string> names;
    static const char* const locale_list[] = {"locale", "-a", nullptr};
    std::string listing, failure;
    // If the program fails, the names from LOCPATH still count; the failure text is not passed on.
    if (read_program_output(locale_list, listing, failure)) {
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) names.push_back(line);
    }
    add_locpath_names(names);
    // unique drops only neighbouring duplicates, so the sort has to come first. A name found both
    // in the listing and under LOCPATH is then loaded once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<installed_locale> installed;
    for (const std::string& name : names) {
        locale_t loaded = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
        // A name that cannot be loaded is left out, so it cannot be chosen for LC_ALL.
        if (!loaded) continue;
        installed.push_back({name, nl_langinfo_l(CODESET, loaded)});
        freelocale(loaded);
    }
    return installed;
}

// An unreadable file gives an empty string, and localedef_command then builds its answer from the
// user's language and territory.
std::string supported_locales() {
    std::ifstream file("/usr/share/i18n/SUPPORTED");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string setting_of(const user_locale& user) {
    return user.variable.empty() ? "the C locale" : user.variable + "=" + user.name;
}

}  // namespace

// Must run before the programs start, since they inherit the environment as it is then. The result
// describes the outcome even when `quiet` holds back the warning.
std::string set_locale_for_codeset(const char* codeset, bool shift_sequences, bool quiet) {
    const user_locale user = user_ctype_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    const std::string user_codeset = codeset_of_locale(user.name);
    // Asked first: the list of installed locales then is not needed.
    if (same_codeset(user_codeset, codeset))
        return "locale: " + setting_of(user) + " kept, its codeset " + user_codeset + " is " + codeset;
    const locale_outcome outcome = choose_locale(codeset, user, user_codeset, installed_locales(), same_codeset);
    switch (outcome.verdict) {
    case locale_verdict::kept:
        return "locale: " + setting_of(user) + " kept";
    case locale_verdict::chosen:
        // LC_ALL overrides LC_CTYPE and LANG, so the choice takes effect whichever variable held
        // the user's locale. The 1 replaces a value already set.
        setenv("LC_ALL", outcome.locale.c_str(), 1);
        return "locale: LC_ALL=" + outcome.locale + " for codeset " + codeset + " (the user's " + setting_of(user) +
               ")";
    case locale_verdict::none_installed:
        break;
    }
    if (!quiet) {
        // With shift sequences a localedef command would be no help, so none is offered.
        if (shift_sequences)
            warn("no locale can have codeset %s (the C library makes none of a codeset with shift sequences): "
                 "programs keep %s",
                 codeset, setting_of(user).c_str());
        else
            warn("no installed locale has codeset %s: programs keep %s; as root, %s makes one", codeset,
                 setting_of(user).c_str(), localedef_command(codeset, user, supported_locales(), same_codeset).c_str());
    }
    return std::string("locale: none installed has codeset ") + codeset + ", " + setting_of(user) + " left";
}

}  // namespace ttyxlat
