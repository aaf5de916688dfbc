#include "relay/filter_stream.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "diagnostics/messages.h"
#include "relay/descriptor_sink.h"
#include "relay/pipeline_builder.h"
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
    const signal_flags no_signals;  // -c installs no handlers
    descriptor_sink to_output(output, no_signals, "standard output");
    // Text for a file or pipe, in the terminal's codeset under -t.
    shown_pipeline pipeline(shown->filter, tables, codecs, to_output, shown_reader::text);
    const translation_tables& shown_tables = pipeline.tables();
    plan_output(shown_tables, shown->plan);
    const filter_destination out = pipeline.destination();
    for (;;) {
        const ssize_t count = read(input, shown->read_buffer, read_size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            warn_error(errno, "standard input");
            return 1;
        }
        if (count == 0) break;
        // write_all has said why a write failed.
        if (!filter_output(shown->filter, shown->plan, shown_tables, codecs.shell, shown->read_buffer, static_cast<int>(count),
                           shown->staging, out))
            return 1;
    }
    // A character cut at the end shows as U+FFFD.
    return finish_output(shown->filter, codecs.shell, shown->staging, out) ? 0 : 1;
}

}  // namespace ttyxlat
