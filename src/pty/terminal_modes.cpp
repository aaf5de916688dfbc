#include "pty/terminal_modes.h"

#include <unistd.h>

#include <cstdio>

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"

namespace ttyxlat {

namespace {

// The modes the relay runs with, kept to be set again after a stop.
termios applied_relay_modes{};
bool relay_modes_applied = false;

}  // namespace

termios relay_modes(const termios& saved, bool change_xon_xoff) {
    termios modes = saved;
    modes.c_iflag &= change_xon_xoff ? ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF)
                                     : ~static_cast<tcflag_t>(ICRNL);
    modes.c_oflag = 0;
    modes.c_lflag = 0;
    return modes;
}

termios slave_modes(const termios& saved, bool legacy_codeset) {
    termios modes = saved;
    if (legacy_codeset) modes.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    return modes;
}

void set_terminal_modes(bool change_xon_xoff, bool pause) {
    if (session_terminals.no_tty) return;
    // Without the user's attributes there is nothing sound to restore later
    // (an all-zero record would even hang the line up): leave it alone.
    if (tcgetattr(0, &session_terminals.saved_termios) != 0) {
        session_terminals.no_tty = true;
        return;
    }
    applied_relay_modes = relay_modes(session_terminals.saved_termios, change_xon_xoff);
    relay_modes_applied = true;
    tcsetattr(0, TCSANOW, &applied_relay_modes);
    if (pause) {
        sleep(1);
        std::putc(' ', stdout);  // reaches the terminal with the next flush
        sleep(1);
    }
}

void set_relay_modes_again() {
    if (session_terminals.no_tty || !relay_modes_applied) return;
    tcsetattr(0, TCSANOW, &applied_relay_modes);
}

void restore_terminal_modes() {
    if (session_terminals.no_tty) return;
    if (tcsetattr(0, TCSANOW, &session_terminals.saved_termios) < 0) std::perror("tcsetattr oldtios");
}

void resume_after_continue() {
    continue_requested = 0;
    set_relay_modes_again();
    if (!session_terminals.no_tty && session_terminals.master_fd >= 0) copy_window_size();
}

}  // namespace ttyxlat
