// The debug log of one run (-d): opened before the user's terminal is
// touched, with a line at the start and at the end of the relay.
#pragma once

#include <memory>

#include "main/settings.h"
#include "relay/log_file.h"
#include "relay/debug_log.h"

namespace ttyxlat {

class debug_session {
public:
    // Opens settings.log_path when settings.debug is set. Without -d, or
    // when the file is refused (one message), there is no log.
    void open(const settings_record& settings);
    // Null when there is no log.
    debug_log* log() { return log_.get(); }
    void note_start();
    void note_end(int exit_status);

private:
    std::unique_ptr<log_file_sink> file_;
    std::unique_ptr<debug_log> log_;
};

}  // namespace ttyxlat
