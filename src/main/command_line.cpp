#include "main/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "diagnostics/messages.h"

namespace ttyxlat {

// One text for -h, usage errors and --help; columns aligned with spaces.
const char usage_text[] =
    "Usage: ttyxlat [options] [--] [command [argument...]]\n"
    "       ttyxlat -c [-f file] [-u codeset] [-t codeset] < input\n"
    "       ttyxlat --help | --version | --list-codesets\n"
    "\n"
    "A command after the options runs in place of the shell; -- ends the options.\n"
    "\n"
    "  -s shell         run this command line with /bin/sh -c (not with a command)\n"
    "  -f file          load a map file, else the same name in the configuration\n"
    "                   directory\n"
    "  -u codeset       the shell speaks the codeset (default UTF-8)\n"
    "  -t codeset       the terminal speaks the codeset (default UTF-8)\n"
    "  -p spec          pseudo-terminal: - or unix98 (openpty, the default), auto,\n"
    "                   /dev/ttyXY or /dev/ttyXY-ZW (scan the BSD pairs)\n"
    "  -o device        send standard output and standard error to an existing\n"
    "                   device or file\n"
    "  -x               leave XON/XOFF alone (default: as stty -ixon -ixoff)\n"
    "  -q               quiet: no start and end messages; with no table, run the\n"
    "                   shell directly\n"
    "  -P               pause after setting up the terminal\n"
    "  -d[logfile]      write a debug log (default $TMPDIR/ttyxlat.log); the name\n"
    "                   is attached to -d\n"
    "  -c               translate standard input to standard output as the shell's\n"
    "                   output, with no terminal and no shell\n"
    "  -h               print this text on standard error, exit status 1\n"
    "  --help           print this text on standard output, exit status 0\n"
    "  --version        print the version\n"
    "  --list-codesets  list the codesets iconv knows and what ttyxlat does with\n"
    "                   each\n";

namespace {

// Takes argv[first] onwards, if any, as settings.command. Together with -s
// (`shell_option`) that is a usage error: one of the two would be ignored.
// The number of usage errors, after a one-line message on standard error.
int take_operands(int argc, char** argv, int first, bool shell_option, settings_record& settings) {
    if (first >= argc) return 0;
    if (shell_option) {
        warn("-s cannot be used with a command after the options");
        return 1;
    }
    settings.command = argv + first;
    return 0;
}

// A name option's argument: an empty one names nothing. The number of
// usage errors.
int name_argument(char option, const char* argument, const char* what, const char*& setting) {
    if (*argument == '\0') {
        warn("-%c needs %s, not an empty argument", option, what);
        return 1;
    }
    setting = argument;
    return 0;
}

// getopt's own diagnostics would begin with argument 0, however ttyxlat was
// started: these say the same under its own name. `argument` is the one
// getopt stopped at.
void report_option_error(int result, int option, const char* argument) {
    if (result == ':') warn("option requires an argument -- '%c'", option);
    else if (option == 0) warn("unrecognized option '%s'", argument);
    else if (option > 0xFF) warn("option '%s' doesn't allow an argument", argument);
    else warn("invalid option -- '%c'", option);
}

}  // namespace

const char* default_log_path(const char* tmpdir) {
    // Lives as long as the process: the settings point into it.
    static std::string path;
    path = tmpdir && *tmpdir ? tmpdir : "/tmp";
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += "/ttyxlat.log";
    return path.c_str();
}

int parse_command_line(int argc, char** argv, settings_record& settings, pty_choice& choice,
                       command_line_request* request) {
    // The leading "+" keeps glibc from reordering the arguments: parsing
    // stops at the first argument that is not an option.
    // "+": see above; ":": a missing argument is told apart (':'). -? is
    // left out: getopt then names it in optopt like any letter it does not
    // know, where an option '?' would be told from an error only by what
    // getopt kept of an earlier one.
    static const char options[] = "+:qPxcd::p:A:Z:s:f:o:u:t:h";
    enum { help_option = 0x100, version_option, list_codesets_option };
    static const option long_options[] = {
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {"list-codesets", no_argument, nullptr, list_codesets_option},
        {nullptr, 0, nullptr, 0},
    };
    int usage_errors = 0;
    bool shell_option = false;
    // The first option given that -c has no use for: it needs a terminal,
    // a pseudo-terminal or a shell (or the relay's log, -d).
    int terminal_option = 0;
    // 0, not 1: glibc then forgets where an earlier parse stopped inside an
    // argument, as a second parse in one process needs.
    optind = 0;
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, options, long_options, nullptr)) != -1;) {
        // -? asks for the usage text, as -h does.
        if (option == ':' || (option == '?' && optopt != '?')) {
            report_option_error(option, optopt, argv[optind - 1]);
            ++usage_errors;
            continue;
        }
        switch (option) {
        case help_option:
        case version_option:
            // Answered at once, as the first such option asks; what follows
            // is not looked at.
            if (request)
                *request = option == help_option ? command_line_request::help : command_line_request::version;
            return usage_errors;
        case list_codesets_option:
            if (request) *request = command_line_request::list_codesets;
            // Nothing it could do with more: what follows is a mistake.
            if (optind < argc) {
                warn("--list-codesets takes nothing after it: %s", argv[optind]);
                ++usage_errors;
            }
            return usage_errors;
        case 's':
            settings.shell = optarg;
            shell_option = true;
            if (!terminal_option) terminal_option = option;
            break;
        case 'f':
            usage_errors += name_argument('f', optarg, "a file name", settings.map_file);
            settings.map_file_implied = false;
            break;
        case 'p': {
            // Named whole in the message: parsing cuts it at its commas.
            const std::string spec = optarg;
            if (parse_pty_spec(choice, optarg) != 0) {
                warn("-p %s: not a pseudo-terminal specification: use -, unix98, auto, /dev/ttyXY or "
                     "/dev/ttyXY-ZW, or several separated by commas",
                     spec.c_str());
                ++usage_errors;
            }
            if (!terminal_option) terminal_option = option;
            break;
        }
        case 'o':
            settings.output_device = optarg;
            if (!terminal_option) terminal_option = option;
            break;
        case 'x':
            settings.change_xon_xoff = false;
            if (!terminal_option) terminal_option = option;
            break;
        case 'c': settings.filter_only = true; break;
        case 'u': usage_errors += name_argument('u', optarg, "a codeset name", settings.codeset); break;
        case 't': usage_errors += name_argument('t', optarg, "a codeset name", settings.terminal_codeset); break;
        case 'q': settings.quiet = true; break;
        case 'P':
            settings.pause = true;
            if (!terminal_option) terminal_option = option;
            break;
        case 'd':
            settings.debug = true;
            if (optarg) settings.log_path = optarg;
            // -c's filter keeps no log.
            if (!terminal_option) terminal_option = option;
            break;
        case 'A':
        case 'Z':
            warn("Unknown key: -%c", option);
            ++usage_errors;
            break;
        default:  // -h, -?, an unknown letter, a missing argument
            ++usage_errors;
            break;
        }
    }
    const int operand_errors = take_operands(argc, argv, optind, shell_option, settings);
    usage_errors += operand_errors;
    if (settings.filter_only && terminal_option) {
        warn("-c cannot be used with -%c", terminal_option);
        ++usage_errors;
    } else if (settings.filter_only && settings.command && operand_errors == 0) {
        warn("-c cannot be used with a command; it reads standard input");
        ++usage_errors;
    }
    return usage_errors;
}

int print_requested_text(command_line_request request, std::FILE* out) {
    if (request == command_line_request::help) std::fputs(usage_text, out);
    else std::fprintf(out, "ttyxlat %s\n", TTYXLAT_VERSION);
    // A text that did not arrive is a failure, as for any program's output.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    warn_error(errno, "standard output");
    return 1;
}

}  // namespace ttyxlat
