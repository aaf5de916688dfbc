/*
 * Chains the optional last-byte tracker and log in front of the two sinks; the tracker is chosen
 * first because the shell's logging sink is built on it.
 */
#include "relay/relay_sinks.h"

namespace ttyxlat {

relay_sinks::relay_sinks(output_sink& shell, output_sink& user, debug_log* log, bool track_last_byte)
    : tracked_shell_(shell), to_shell_(&shell), to_user_(&user) {
    if (track_last_byte) to_shell_ = &tracked_shell_;
    if (log) {
        logged_shell_.emplace(*to_shell_, *log, logging_sink::direction::to_shell);
        logged_user_.emplace(user, *log, logging_sink::direction::to_terminal);
        to_shell_ = &*logged_shell_;
        to_user_ = &*logged_user_;
    }
}

}  // namespace ttyxlat
