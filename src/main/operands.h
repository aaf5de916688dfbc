// The operands after the options: a command to run in place of the shell.
#pragma once

#include "main/settings.h"

namespace ttyxlat {

// Takes argv[first] onwards, if any, as settings.command. Together with -s
// (`shell_option`) that is a usage error: one of the two would be ignored.
// The number of usage errors, after a one-line message on standard error.
int take_operands(int argc, char** argv, int first, bool shell_option, settings_record& settings);

}  // namespace ttyxlat
