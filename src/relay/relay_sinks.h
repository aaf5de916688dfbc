// Where the relay's bytes go, with what watches them on the way: the debug
// log (-d) and, when standard input is no terminal, the last byte sent to the
// shell. Without either, the relay writes straight to the descriptors.
#pragma once

#include <optional>

#include "relay/debug_log.h"
#include "relay/input_end.h"
#include "bytes/staging.h"

namespace ttyxlat {

class relay_sinks {
public:
    relay_sinks(output_sink& shell, output_sink& user, debug_log* log, bool track_last_byte);
    relay_sinks(const relay_sinks&) = delete;
    relay_sinks& operator=(const relay_sinks&) = delete;

    output_sink& to_shell() { return *to_shell_; }
    output_sink& to_user() { return *to_user_; }
    // The last byte sent to the shell, -1 for none (or when not tracked).
    int last_byte_to_shell() const { return tracked_shell_.last_byte(); }

private:
    line_tracking_sink tracked_shell_;
    std::optional<logging_sink> logged_shell_;
    std::optional<logging_sink> logged_user_;
    output_sink* to_shell_;
    output_sink* to_user_;
};

}  // namespace ttyxlat
