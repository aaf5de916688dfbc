// The options record, filled at start-up and read-only afterwards.
#pragma once

namespace ttyxlat {

struct settings_record {
    const char* shell = "/bin/sh";
    const char* map_file = nullptr;       // none: the trivial table
    bool map_file_implied = false;        // "trivial.map" for a defaults line naming none
    const char* codeset = nullptr;        // -u: codeset spoken by the shell
    const char* terminal_codeset = nullptr;  // -t: codeset spoken by the user's terminal
    const char* output_device = nullptr;  // -o: reopen stdout and stderr here
    bool quiet = false;
    bool pause = false;                   // -P: wait after setting the terminal's modes
    bool debug = false;                   // -d: keep the debug log at log_path
    const char* log_path = nullptr;
    bool change_xon_xoff = true;          // -x clears it: XON/XOFF left as the user had it
    // The operands after the options, ending in a null: a command run in
    // place of the shell, without a second round of shell parsing. None:
    // the shell setting.
    char* const* command = nullptr;
    // -c: standard input through the output filter to standard output, with
    // no terminal and no shell.
    bool filter_only = false;
};

}  // namespace ttyxlat
