#include "relay/relay_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "diagnostics/messages.h"
#include "pty/shell_child.h"
#include "signals/signals.h"
#include "terminal/job_control.h"
#include "relay/debug_log.h"
#include "relay/descriptor_sink.h"
#include "relay/pipeline_builder.h"
#include "relay/input_end.h"
#include "input/input_walk.h"
#include "input/shell_encoder.h"
#include "output/output_filter.h"
#include "relay/relay_sinks.h"
#include "relay/shell_input_queue.h"
#include "relay/shell_output_read.h"
#include "bytes/staging.h"

namespace ttyxlat {

namespace {

constexpr int wait_attempts = 12;
// While the slave side has no opener the master reports EIO at once; the
// master is then left out of the wait for this long instead of spinning.
constexpr int hung_up_pause_ms = 100;
// After the shell has exited: how long to wait for more of its output, and
// how long to drain at most, so that a background job holding the
// pseudo-terminal open cannot keep the relay alive.
constexpr int drain_quiet_ms = 200;
constexpr long drain_limit_ms = 3000;

enum { user_input, shell_output, wake_up };

// Where the bells for refused characters go when standard output is no
// terminal: in a file or a pipe a BEL would be data nobody typed.
class discarding_sink final : public output_sink {
public:
    bool write_bytes(const unsigned char*, std::size_t) override { return true; }
};

enum class wait_result { ready, interrupted, give_up };

// What every pass of the relay works with.
struct relay_context {
    relay_state& state;
    const translation_tables& tables;
    // What the filter translates with: the tables, or those the shown
    // pipeline composed with the terminal's codeset.
    const translation_tables& shown_tables;
    const shell_codec& codec;
    terminal_session& session;
    // The debug log (-d), or null: tested once per block, never per byte.
    debug_log* log;
    bool translate_active;
    bool filter_active;
};

// One wait of a pass, with the retry rule: a real failure costs a second and
// counts; twelve attempts end the relay. A signal is not a failure: the pass
// starts again so a stop request is seen at once.
wait_result wait_for_input(pollfd* read_set, int timeout_ms) {
    for (int attempt = 1; attempt <= wait_attempts; ++attempt) {
        for (int i = 0; i < 3; ++i) read_set[i].revents = 0;
        int ready = poll(read_set, 3, timeout_ms);
        if (ready >= 0) return wait_result::ready;
        if (errno == EINTR) return wait_result::interrupted;
        const int wait_error = errno;
        sleep(1);
        if (attempt == wait_attempts) warn_error(wait_error, "poll");
    }
    return wait_result::give_up;
}

long milliseconds_since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

bool pass_input(relay_context& relay, int count, output_sink& shell, output_sink& bell) {
    typed_direction& typed = relay.state.typed;
    if (relay.log)
        relay.log->typed(typed.read_buffer, static_cast<std::size_t>(count),
                         shell_side_echoes(relay.session.shell.master_fd));
    if (relay.translate_active)
        return translate_input(typed.pipeline, relay.tables, typed.read_buffer, count, typed.staging, shell, bell);
    return shell.write_bytes(typed.read_buffer, static_cast<std::size_t>(count));
}

bool pass_output(relay_context& relay, int count, filter_destination user) {
    shown_direction& shown = relay.state.shown;
    if (relay.log) relay.log->from_shell(shown.read_buffer, static_cast<std::size_t>(count));
    follow_program_modes(shown.modes, shown.read_buffer, count);
    if (relay.filter_active)
        return filter_output(shown.filter, shown.plan, relay.shown_tables, relay.codec, shown.read_buffer, count,
                             shown.staging, user);
    return user.sink.write_bytes(shown.read_buffer, static_cast<std::size_t>(count));
}

// What the shell wrote before it exited may still be in the master side:
// read it until the slave side is reported closed or nothing more comes.
void drain_master(relay_context& relay, filter_destination user) {
    const int master_fd = relay.session.shell.master_fd;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (milliseconds_since(start) < drain_limit_ms && !relay.session.signals.fatal_signal) {
        pollfd readable{master_fd, POLLIN, 0};
        int ready = poll(&readable, 1, drain_quiet_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t count = read(master_fd, relay.state.shown.read_buffer, sizeof relay.state.shown.read_buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // EIO: the slave side is closed and empty
        if (!pass_output(relay, static_cast<int>(count), user)) return;
    }
}

}  // namespace

relay_outcome relay_loop(relay_state& state, const translation_tables& tables, const session_codecs& codecs,
                         terminal_session& session, debug_log* log) {
    // A terminal in another codeset (-t) has both directions translated.
    const bool terminal_codeset = codecs.terminal != nullptr;
    const bool codeset_given = codecs.shell.codeset_given;
    signal_flags& signals = session.signals;
    const int master_fd = session.shell.master_fd;
    state.shown.filter = filter_state{};
    state.shown.modes = program_modes{};
    state.shown.staging.staged = 0;
    input_pipeline& typed = state.typed.pipeline;
    state.typed.staging.staged = 0;
    shell_encoders encoders;
    build_typed_pipeline(typed, encoders, tables, codecs);

    // Non-blocking: the queue writes what the master takes, and a read of
    // the shell's output looks for the pieces already waiting without a wait.
    fcntl(master_fd, F_SETFL, fcntl(master_fd, F_GETFL) | O_NONBLOCK);
    shell_input_queue to_shell(master_fd);
    descriptor_sink to_user(1, signals, "standard output");
    // A file or a pipe ends for good; a terminal does not.
    const bool input_is_terminal = isatty(0);
    relay_sinks sinks(to_shell, to_user, log, !input_is_terminal);
    // The shell's output in the terminal's codeset; the bell for a refused
    // character goes straight to the terminal, in the midst of no character.
    shown_pipeline shown(state.shown.filter, tables, codecs, sinks.to_user(), shown_reader::live_terminal);
    const filter_destination shown_to = shown.destination();
    plan_output(shown.tables(), state.shown.plan);
    relay_context relay{state, tables, shown.tables(), codecs.shell, session, log,
                        codeset_given || tables.input_mapping || terminal_codeset,
                        tables.output_table || tables.escape_table || codeset_given || terminal_codeset};
    discarding_sink no_bells;
    output_sink& bell = isatty(1) ? sinks.to_user() : no_bells;
    // What one read of standard input becomes must fit in the empty queue.
    const std::size_t typed_read_size =
        std::min(sizeof state.typed.read_buffer, typed_bytes_fitting(typed, to_shell.capacity));
    pollfd read_set[3] = {{0, POLLIN, 0}, {master_fd, POLLIN, 0}, {signals.wake_read_fd, POLLIN, 0}};
    bool input_ended = false;
    bool end_of_file_sent = false;

    for (;;) {
        if (signals.stop_requested) break;
        if (signals.suspend_requested) suspend_as_asked(session);
        if (signals.continue_requested) resume_after_continue(session);
        if (signals.window_changed) apply_window_change(session);
        if (signals.stop_requested) break;
        // The end of input goes to the shell after every byte before it.
        if (input_ended && !end_of_file_sent && !to_shell.pending()) {
            end_of_file_sent = true;
            if (!send_end_of_input(master_fd, to_shell, sinks.last_byte_to_shell(), log)) break;
        }
        // Typed bytes the shell has not taken yet hold back the user's
        // further input, never the shell's output. Standard input is then
        // left out of the wait altogether: a pipe whose writer has gone
        // reports a hang-up even when no event is asked for.
        read_set[user_input].fd = input_ended || to_shell.pending() ? -1 : 0;
        read_set[shell_output].events = to_shell.pending() ? POLLIN | POLLOUT : POLLIN;
        wait_result waited = wait_for_input(read_set, read_set[shell_output].fd < 0 ? hung_up_pause_ms : -1);
        read_set[shell_output].fd = master_fd;
        if (waited == wait_result::interrupted) continue;
        if (waited == wait_result::give_up) break;
        if (read_set[wake_up].revents) clear_signal_wakeups(signals);
        if ((read_set[shell_output].revents & POLLOUT) && !to_shell.write_pending()) break;

        if (read_set[user_input].revents) {
            errno = 0;
            ssize_t count = read(0, state.typed.read_buffer, typed_read_size);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count == 0 && !input_is_terminal) {
                // The shell gets the end of its input, after whatever the
                // walk still held, and is left to finish.
                input_ended = true;
                if (relay.translate_active &&
                    !finish_input(typed, state.typed.staging, sinks.to_shell(), bell))
                    break;
            } else if (count == 0) {
                break;  // the terminal is gone: nothing went wrong to report
            } else if (count < 0) {
                warn_error(errno, "standard input");
                break;
            } else if (!pass_input(relay, static_cast<int>(count), sinks.to_shell(), bell)) {
                break;
            }
        }
        if (read_set[shell_output].revents & ~POLLOUT) {
            ssize_t count = read_shell_output(master_fd, state.shown.read_buffer, sizeof state.shown.read_buffer);
            if (count == 0) break;
            if (count < 0) {
                if (errno == EIO) read_set[shell_output].fd = -1;
                else if (errno != EINTR && errno != EAGAIN) warn_error(errno, "read pty_fd");
                continue;
            }
            if (!pass_output(relay, static_cast<int>(count), shown_to)) break;
        }
    }

    if (signals.child_exited) drain_master(relay, shown_to);
    // A character the shell began but never finished is shown, not lost.
    if (relay.filter_active) finish_output(state.shown.filter, codecs.shell, state.shown.staging, shown_to);
    return {.output_failed = to_user.failed(), .line_left_open = to_user.line_open()};
}

}  // namespace ttyxlat
