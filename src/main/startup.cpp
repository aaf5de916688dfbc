#include "main/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/debug_session.h"
#include "main/locale_setup.h"
#include "main/output_device.h"
#include "main/settings.h"
#include "main/tty_defaults.h"
#include "pty/pty_alloc.h"
#include "diagnostics/messages.h"
#include "session/session_state.h"
#include "pty/shell_child.h"
#include "signals/signals.h"
#include "terminal/terminal_modes.h"
#include "codeset/codeset_list.h"
#include "pty/program_output.h"
#include "relay/descriptor_sink.h"
#include "relay/filter_stream.h"
#include "relay/relay_loop.h"
#include "relay/relay_state.h"
#include "codeset/codeset_overlay.h"
#include "codeset/shell_codec_builder.h"
#include "codeset/session_codecs.h"
#include "codeset/iso2022_codeset.h"
#include "codeset/multibyte_codeset.h"
#include "codeset/terminal_codeset.h"
#include "tables/tables.h"

namespace ttyxlat {

namespace {

// Tables are built before the user's terminal is touched, so running out of
// memory can simply end the process.
void out_of_memory() {
    warn_safely("out of memory");  // allocates nothing
    _exit(1);
}

// --list-codesets: the names from iconv's own list, each probed once.
int list_known_codesets() {
    static const char* const iconv_list[] = {"iconv", "-l", nullptr};
    std::string listing;
    std::string failure;
    if (!read_program_output(iconv_list, listing, failure)) {
        warn("cannot read the codesets iconv knows: %s", failure.c_str());
        return 1;
    }
    if (!list_codesets(iconv_list_names(listing), stdout)) {
        warn_error(errno, "standard output");
        return 1;
    }
    return 0;
}

// The session with a shell, from setting up the user's terminal to the end
// message, in the order it must happen. Returns the exit status.
int run_session(const settings_record& settings, const pty_choice& choice, const translation_tables& tables,
                const session_codecs& codecs, bool no_tty, const std::string& locale_note) {
    debug_session debug;
    debug.open(settings);
    terminal_session session;
    session.user.no_tty = no_tty;
    // Made before the terminal is touched: the relay allocates nothing while
    // it runs. Not zeroed: buffer pages are only touched once used.
    const std::unique_ptr<relay_state> relay(new relay_state);
    // Handlers first: from here on a signal only asks to stop, so no moment
    // is left in which one could end the process with the terminal raw.
    install_signal_handlers(session);
    set_terminal_modes(session.user, session.signals, settings.change_xon_xoff, settings.pause);
    int exit_status = 0;
    // The shell's line editing counts UTF-8 characters only when it gets
    // them, and then must, whatever the user's terminal speaks.
    const bool utf8_codeset = codecs.shell.multi_byte && codecs.shell.multi_byte->is_utf8();
    shell_iutf8 iutf8 = shell_iutf8::as_user;
    if (settings.codeset && !utf8_codeset) iutf8 = shell_iutf8::cleared;
    else if (settings.terminal_codeset) iutf8 = shell_iutf8::set;
    shell_options shell{.shell = settings.shell, .command = settings.command, .iutf8 = iutf8};
    // "ttyxlat ended." answers "ttyxlat started": it is said only after it.
    bool started = false;
    relay_outcome relayed;
    // A fatal signal while ttyxlat waited for the foreground: no session.
    if (!session.signals.stop_requested && allocate_pty(choice, shell, session, exit_status)) {
        bool banner_shown = true;
        if (!settings.quiet) {
            std::printf("\r\nttyxlat started with %d bytes in tables\r\n", tables.table_bytes);
            // The relay writes straight to descriptor 1: the banner must
            // already be out, whatever kind of file standard output is.
            banner_shown = std::fflush(stdout) == 0;
            started = banner_shown;
        }
        if (banner_shown) {
            debug.note_start();
            if (debug.log() && !locale_note.empty()) debug.log()->note(locale_note.c_str());
            relayed = relay_loop(*relay, tables, codecs, session, debug.log());
            // The shell's own end passes its status on. Read before the
            // hang-up, whose SIGHUP would otherwise look like the shell's end.
            if (session.signals.shell_exit_status >= 0) exit_status = session.signals.shell_exit_status;
        } else {
            // Standard output takes nothing: the shell's output could only
            // be lost.
            warn_error(errno, "standard output");
            std::clearerr(stdout);
        }
        // What the user was to see did not arrive: not a success, whatever
        // the shell's status.
        if (!banner_shown || relayed.output_failed) exit_status = 1;
        hang_up_shell(session);
        debug.note_end(exit_status);
    }
    // Modes a program set on the terminal and never reset (an editor killed
    // with the session) are undone with the terminal's own modes.
    unsigned char undo[most_mode_undo_bytes];
    const int undo_length = undo_program_modes(relay->shown.modes, undo);
    if (undo_length > 0 && isatty(1))
        write_while_ending(1, reinterpret_cast<const char*>(undo), static_cast<std::size_t>(undo_length));
    if (!restore_terminal_modes(session.user)) warn_error(errno, "tcsetattr oldtios");
    std::fflush(stdout);  // the space -P queued, with -q
    // Written past the stream, once the terminal has its modes back: after a
    // fatal signal a reader that takes nothing must not hold the end up, nor
    // leave bytes in the stream's buffer for the exit to wait on.
    if (session.signals.fatal_signal)
        tell_fatal_signal(session.signals.fatal_signal, relayed.line_left_open && messages_share_output());
    static const char end_message[] = "\r\nttyxlat ended.\r\n";
    if (started && write_while_ending(1, end_message, sizeof end_message - 1) == ending_write::failed) {
        warn_error(errno, "standard output");
        exit_status = 1;
    }
    settle_signals_for_exit();
    return exit_status;
}

}  // namespace

int run_ttyxlat(int argc, char** argv, const char* config_dir) {
    std::set_new_handler(out_of_memory);
    settings_record settings;
    pty_choice choice;
    auto tables = std::make_unique<translation_tables>();
    bool no_tty = false;

    settings.log_path = default_log_path(std::getenv("TMPDIR"));
    settings.shell = "/bin/sh";
    settings.map_file = nullptr;

    const std::string defaults_path = std::string(config_dir) + "/default";
    if (!read_tty_defaults(settings, choice, no_tty, ttyname(0), defaults_path.c_str())) return 1;

    command_line_request request = command_line_request::run;
    if (parse_command_line(argc, argv, settings, choice, &request) != 0) {
        std::fputs(usage_text, stderr);
        return 1;
    }
    if (request == command_line_request::list_codesets) return list_known_codesets();
    if (request != command_line_request::run) return print_requested_text(request, stdout);
    if (settings.output_device && !reopen_output(settings.output_device)) return 1;

    init_tables(*tables);
    session_codecs codecs;
    // It has said in one line why the codeset cannot be used.
    if (build_shell_codec(codecs.shell, settings.codeset, stderr) != 0) return 1;
    if (build_terminal_codeset(codecs.terminal, settings.terminal_codeset, stderr) != 0) return 1;
    const map_naming naming = settings.map_file_implied ? map_naming::implied : map_naming::explicit_name;
    if (load_tables(*tables, settings.map_file, config_dir, stderr, naming) != map_load_result::loaded) {
        // The map has said why it failed, naming its path: for an implied
        // one too, which is all there is to say. -c has no shell to fall
        // back on.
        if (settings.filter_only || !settings.quiet) return 1;
        if (!settings.codeset) {
            // No table at all: the shell runs as it would on the
            // pseudo-terminal, operands included.
            const std::vector<const char*> command =
                settings.command ? shell_command_vector(settings.shell, settings.command)
                                 : std::vector<const char*>{"sh", "-c", settings.shell, nullptr};
            execv("/bin/sh", const_cast<char* const*>(command.data()));
            warn_error(errno, "%s", settings.command ? settings.command[0] : settings.shell);
            return 1;
        }
        // The codeset is there: run with it alone, as without the map, over
        // the trivial table (a map that failed half-way may have changed the
        // tables).
        tables = std::make_unique<translation_tables>();
        init_tables(*tables);
        settings.map_file = nullptr;
        load_tables(*tables, nullptr, config_dir, stderr);
    }
    // -c warns of every map; a session only of one the user named: an
    // implied one may be the built-in trivial table, which says nothing to
    // warn about.
    overlay_codeset_on_map(*tables, codecs.shell,
                           map_fit{.map_file = settings.map_file,
                                   .codeset = settings.codeset,
                                   .warn = settings.filter_only || !settings.map_file_implied,
                                   .typed_input = !settings.filter_only},
                           stderr);
    if (settings.filter_only) {
        end_on_broken_pipe();
        return filter_stream(*tables, codecs, 0, 1);
    }

    // The programs inside speak the shell's side's codeset: UTF-8 when only
    // the terminal's is named.
    std::string locale_note;
    if (settings.codeset || settings.terminal_codeset)
        locale_note = set_locale_for_codeset(settings.codeset ? settings.codeset : "UTF-8",
                                             codecs.shell.kind == shell_codec_kind::iso2022,
                                             settings.quiet);
    return run_session(settings, choice, *tables, codecs, no_tty, locale_note);
}

}  // namespace ttyxlat
