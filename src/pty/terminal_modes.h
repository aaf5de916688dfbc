// The user's terminal modes while the relay runs, and giving them back.
#pragma once

#include <termios.h>

namespace ttyxlat {

// The user's attributes with input CR-to-NL translation (and, when asked,
// XON/XOFF flow control) cleared and all output and local processing off.
// Everything else, parity, character size and VMIN/VTIME included, stays as
// the user had it.
termios relay_modes(const termios& saved, bool change_xon_xoff);

// The attributes the shell's side starts with: the user's own, except that a
// shell speaking a codeset other than UTF-8 must not have the kernel treat bytes
// 0x80..0xBF as UTF-8 continuation bytes when it erases characters.
termios slave_modes(const termios& saved, bool legacy_codeset);

// Saves the user's attributes and puts the terminal into relay_modes; with
// `pause`, waits two seconds with a space queued on standard output between.
void set_terminal_modes(bool change_xon_xoff, bool pause);

// Puts the user's terminal into the relay's modes once more (after a stop,
// whoever stopped ttyxlat may have changed them). Nothing without a terminal.
void set_relay_modes_again();

// Gives the user's terminal its saved attributes back.
void restore_terminal_modes();

// Taking the user's terminal back after ttyxlat was stopped and continued.
// Done by the relay, not the SIGCONT handler, when continue_requested is
// set: clears it, sets the relay's modes on standard input again and copies
// the window size, as after a window change.
void resume_after_continue();

}  // namespace ttyxlat
