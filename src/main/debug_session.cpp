/*
 * Opens the log when debugging is on and writes its first and last lines; without a log the note
 * methods return at once.
 */
#include "main/debug_session.h"

#include <unistd.h>

#include <cstdio>

namespace ttyxlat {

void debug_session::open(const settings_record& settings) {
    if (!settings.debug || !settings.log_path) return;
    int fd = open_debug_log(settings.log_path);
    if (fd < 0) return;
    // log_ is given *file_, so the sink is made first; declared first, it is also destroyed after
    // log_.
    file_ = std::make_unique<log_file_sink>(fd, settings.log_path);
    log_ = std::make_unique<debug_log>(*file_);
}

void debug_session::note_start() {
    if (!log_) return;
    char line[96];
    std::snprintf(line, sizeof line, "ttyxlat %s started: pid %ld", TTYXLAT_VERSION, static_cast<long>(getpid()));
    log_->note(line);
}

void debug_session::note_end(int exit_status) {
    if (!log_) return;
    char line[64];
    std::snprintf(line, sizeof line, "ttyxlat ended: exit status %d", exit_status);
    log_->note(line);
}

}  // namespace ttyxlat
