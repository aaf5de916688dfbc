// Allocating the pseudo-terminal and giving it the user's attributes and
// window size.
#pragma once

#include "pty/pty_names.h"
#include "session/session_state.h"
#include "terminal/terminal_modes.h"

namespace ttyxlat {

struct shell_options {
    const char* shell = "/bin/sh";
    char* const* command = nullptr;  // operands run in place of the shell
    shell_iutf8 iutf8 = shell_iutf8::as_user;
};

// Opens the pseudo-terminal (openpty, or the scan of marked BSD pairs) into
// session.shell, gives the slave side the user's attributes and window size
// and starts the shell. True on success; false with `exit_status` set after
// the failure message.
bool allocate_pty(const pty_choice& choice, const shell_options& options, terminal_session& session,
                  int& exit_status);

}  // namespace ttyxlat
