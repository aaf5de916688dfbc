// The locale the programs ttyxlat starts get (LC_ALL in its environment,
// which the shell inherits), chosen by main/locale_choice.h from the locales
// installed on this machine.
#pragma once

#include <string>

namespace ttyxlat {

// Makes the programs' locale one of `codeset`, the codeset the shell's side
// speaks, unless the user's already is (main/locale_choice.h). Where no
// installed locale has it, nothing changes and, unless `quiet`, one line
// names the localedef command that would make one (none for a
// codeset with shift sequences, of which the C library makes no locale).
// Returns the line the debug log keeps.
std::string set_locale_for_codeset(const char* codeset, bool shift_sequences, bool quiet);

}  // namespace ttyxlat
