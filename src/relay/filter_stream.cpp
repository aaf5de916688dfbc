#include "relay/filter_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "bytes/staging.h"
#include "codeset/terminal_output.h"
#include "output/output_filter.h"
#include "relay/descriptor_sink.h"

namespace ttyxlat {

namespace {

// Half the staging buffer at a time: text whose characters at most double
// in length (every single-byte codeset's letters, double-byte characters
// becoming three of UTF-8) then leaves in one write per read.
constexpr int read_size = staging_limit / 2;

// Fixed storage, as in the relay.
unsigned char read_buffer[read_size];
staging_area staging;
filter_state filter;
output_plan plan;

}  // namespace

int filter_stream(const translation_tables& tables, int input, int output) {
    filter = filter_state{};
    plan_output(tables, plan);
    staging.staged = 0;
    descriptor_sink to_output(output);
    // A terminal in another codeset than UTF-8 (-t) gets its own bytes.
    std::optional<terminal_output> converted;
    if (tables.terminal) converted.emplace(*tables.terminal, to_output);
    output_sink& out = converted ? static_cast<output_sink&>(*converted) : to_output;
    for (;;) {
        const ssize_t count = read(input, read_buffer, sizeof read_buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            std::perror("read 0");
            return 1;
        }
        if (count == 0) break;
        // write_all has said why a write failed.
        if (!filter_output(filter, plan, tables, read_buffer, static_cast<int>(count), staging, out)) return 1;
    }
    // A character cut at the end shows as U+FFFD.
    if (!finish_output(filter, tables, staging, out)) return 1;
    return !converted || converted->finish() ? 0 : 1;
}

}  // namespace ttyxlat
