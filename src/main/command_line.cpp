#include "main/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/operands.h"

namespace ttyxlat {

const char usage_text[] =
    "\n"
    "Usage:\n"
    "\n"
    "ttyxlat [options]\n"
    "\n"
    "where options are :\n"
    "\t-s shell\t- shell, if not /bin/sh\n"
    "\t-f file\t- input map-file\n"
    "\t-p /dev/ttyXX[-YY] | auto - terminal device name(s) or \"auto\" for autoprobing\n"
    "\t-o /dev/ttyXX\t- allocate the terminal for output stream\n"
    "\t-x            - don't change XON/XOFF settings for pseudoterminal\n"
    "                  (by default - do as stty -ixon -ixoff) \n"
    "\t-u codeset    - convert the codeset into UTF-8\n"
    "\t-q\t\t- force and quiet\n"
    "\t-P\t\t- pause when open terminal\n"
    "\t-d [logfile]  - debug mode on. If logfile is omitted - use $TMPDIR/ttyxlat.log\n"
    "\t-h    - print this screen and exit.\n";

const char* default_log_path(const char* tmpdir) {
    // Lives as long as the process: the settings point into it.
    static std::string path;
    path = std::string(tmpdir ? tmpdir : "/tmp") + "ttyxlat.log";
    return path.c_str();
}

int parse_command_line(int argc, char** argv, settings_record& settings, pty_choice& choice) {
    // The leading "+" keeps glibc from reordering the arguments: parsing
    // stops at the first argument that is not an option.
    static const char options[] = "+qPxd::p:A:Z:s:f:o:u:h?";
    int usage_errors = 0;
    bool shell_option = false;
    optind = 1;
    for (int option; (option = getopt(argc, argv, options)) != -1;) {
        switch (option) {
        case 's':
            settings.shell = optarg;
            shell_option = true;
            break;
        case 'f':
            settings.map_file = optarg;
            settings.map_file_implied = false;
            break;
        case 'p': parse_pty_spec(choice, optarg); break;
        case 'o': settings.output_device = optarg; break;
        case 'x': settings.change_xon_xoff = 0; break;
        case 'u': settings.codeset = optarg; break;
        case 'q': settings.quiet = 1; break;
        case 'P': settings.pause = 1; break;
        case 'd':
            settings.debug = 1;
            if (optarg) settings.log_path = optarg;
            break;
        case 'A':
        case 'Z':
            std::fprintf(stderr, "Unknown key: -%c\n", option);
            ++usage_errors;
            break;
        default:  // -h, -?, an unknown letter, a missing argument
            ++usage_errors;
            break;
        }
    }
    usage_errors += take_operands(argc, argv, optind, shell_option, settings);
    return usage_errors;
}

}  // namespace ttyxlat
