#include "relay/filter_stream.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "codeset/terminal_output.h"
#include "diagnostics/messages.h"
#include "relay/descriptor_sink.h"
#include "relay/relay_state.h"

namespace ttyxlat {

namespace {

// Half the staging buffer at a time: text whose characters at most double
// in length (every single-byte codeset's letters, double-byte characters
// becoming three of UTF-8) then leaves in one write per read.
constexpr int read_size = staging_limit / 2;

}  // namespace

int filter_stream(const translation_tables& tables, const session_codecs& codecs, int input, int output) {
    // Fixed storage, made before the first read, as in the relay; not
    // zeroed, so buffer pages are only touched once used.
    const std::unique_ptr<shown_direction> shown(new shown_direction);
    plan_output(tables, shown->plan);
    // Text for a file or pipe: no ESC ( B that only a live terminal needs.
    shown->filter.codec.iso2022.live_terminal = false;
    // And iconv's whole transliteration, as iconv itself writes it.
    if (codecs.terminal) codecs.terminal->fit_columns(false);
    const signal_flags no_signals;  // -c installs no handlers
    descriptor_sink to_output(output, no_signals, "standard output");
    // A terminal in another codeset than UTF-8 (-t) gets its own bytes.
    std::optional<terminal_output> converted;
    if (codecs.terminal) converted.emplace(*codecs.terminal, to_output);
    output_sink& out = converted ? static_cast<output_sink&>(*converted) : to_output;
    for (;;) {
        const ssize_t count = read(input, shown->read_buffer, read_size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            warn_error(errno, "standard input");
            return 1;
        }
        if (count == 0) break;
        // write_all has said why a write failed.
        if (!filter_output(shown->filter, shown->plan, tables, codecs.shell, shown->read_buffer, static_cast<int>(count),
                           shown->staging, out))
            return 1;
    }
    // A character cut at the end shows as U+FFFD.
    if (!finish_output(shown->filter, codecs.shell, shown->staging, out)) return 1;
    return !converted || converted->finish() ? 0 : 1;
}

}  // namespace ttyxlat
