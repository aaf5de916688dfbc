// The user's terminal modes while the relay runs, and giving them back.
//
// ttyxlat never changes the terminal's modes from the background. It leaves
// SIGTTOU at its default action, so the kernel stops a background ttyxlat
// that tries, and lets the call go on once the user has brought it to the
// foreground.
#pragma once

#include <termios.h>

#include "session/session_state.h"

namespace ttyxlat {

// The user's attributes with input CR-to-NL translation (and, when asked,
// XON/XOFF flow control) cleared and all output and local processing off.
// Everything else, parity, character size and VMIN/VTIME included, stays as
// the user had it.
termios relay_modes(const termios& saved, bool change_xon_xoff);

// What the shell's side gets of IUTF8, which makes the kernel's line editing
// erase a UTF-8 character whole.
enum class shell_iutf8 {
    as_user,  // the user's terminal and the shell speak the same
    set,      // the shell speaks UTF-8 to a terminal that does not (-t)
    cleared,  // the shell speaks another codeset: bytes 0x80..0xBF are no continuation bytes
};

// The attributes the shell's side starts with: the user's own, IUTF8 as
// `iutf8` says.
termios slave_modes(const termios& saved, shell_iutf8 iutf8);

// Saves the user's attributes and puts the terminal into relay_modes; with
// `pause`, waits two seconds with a space queued on standard output between.
// In the background it first waits, stopped, for the foreground, so that
// the attributes saved are the user's and not those of whoever holds the
// terminal meanwhile. Leaves the terminal untouched when a fatal signal
// asks to stop while it waits, or when it cannot be brought to the
// foreground (an orphaned process group).
void set_terminal_modes(user_terminal& user, const signal_flags& signals, bool change_xon_xoff, bool pause);

// Puts the user's terminal into the relay's modes once more (after a stop,
// whoever stopped ttyxlat may have changed them); in the background that
// waits, stopped, for the foreground. Nothing without a terminal, or when
// the modes were never set.
void set_relay_modes_again(user_terminal& user, const signal_flags& signals);

// Gives the user's terminal its saved attributes back; no signal cuts it
// short. In the background it does so only while the relay's modes are
// still on the terminal (waiting, stopped, for the foreground): modes set
// by whoever took the terminal meanwhile are theirs. False when tcsetattr
// failed (errno tells why); the caller reports it. Safe in a signal handler.
bool restore_terminal_modes(const user_terminal& user);

}  // namespace ttyxlat
