#include "pty/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pty/pty_alloc.h"
#include "pty/pty_state.h"
#include "pty/signals.h"

namespace ttyxlat {

namespace {

// The modes the relay runs with, kept to be set again after a stop, and as
// the terminal reported them once set (the kernel may adjust a few bits).
termios applied_relay_modes{};
termios relay_modes_as_kept{};
bool relay_modes_applied = false;

enum class on_signal { give_up_when_asked_to_stop, carry_on };

// tcsetattr, called again when a signal interrupted it: in the background
// the kernel stops us there and the call goes on after SIGCONT.
bool set_attributes(const termios& modes, on_signal rule) {
    for (;;) {
        if (tcsetattr(0, TCSANOW, &modes) == 0) return true;
        if (errno != EINTR) return false;
        if (rule == on_signal::give_up_when_asked_to_stop && stop_requested) return false;
    }
}

bool in_background() {
    const pid_t foreground = tcgetpgrp(0);
    return foreground > 0 && foreground != getpgrp();
}

// Returns once ttyxlat is in the terminal's foreground. tcdrain changes
// nothing, but the kernel treats it as a change of the terminal: in the
// background it stops us (SIGTTOU) until we are continued, and we look
// again. False when a fatal signal asks to stop meanwhile, or the kernel
// refuses (EIO: a background group nobody can bring forward).
bool wait_for_foreground() {
    while (in_background()) {
        if (tcdrain(0) != 0 && (errno != EINTR || stop_requested)) return false;
    }
    return true;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool relay_modes_in_place() {
    termios now;
    return tcgetattr(0, &now) == 0 && same_modes(now, relay_modes_as_kept);
}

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
    // A terminal we cannot have (an orphaned background group is refused
    // with EIO) is left alone, as is one the user asked us to leave.
    if (!wait_for_foreground()) {
        session_terminals.no_tty = true;
        return;
    }
    // Without the user's attributes there is nothing sound to restore later
    // (an all-zero record would even hang the line up): leave it alone.
    if (tcgetattr(0, &session_terminals.saved_termios) != 0) {
        session_terminals.no_tty = true;
        return;
    }
    applied_relay_modes = relay_modes(session_terminals.saved_termios, change_xon_xoff);
    if (!set_attributes(applied_relay_modes, on_signal::give_up_when_asked_to_stop)) {
        session_terminals.no_tty = true;
        return;
    }
    relay_modes_applied = true;
    if (tcgetattr(0, &relay_modes_as_kept) != 0) relay_modes_as_kept = applied_relay_modes;
    if (pause) {
        sleep(1);
        std::putc(' ', stdout);  // reaches the terminal with the next flush
        sleep(1);
    }
}

void set_relay_modes_again() {
    if (session_terminals.no_tty || !relay_modes_applied) return;
    set_attributes(applied_relay_modes, on_signal::give_up_when_asked_to_stop);
}

void restore_terminal_modes() {
    if (session_terminals.no_tty || !relay_modes_applied) return;
    if (in_background() && !relay_modes_in_place()) return;
    if (!set_attributes(session_terminals.saved_termios, on_signal::carry_on)) std::perror("tcsetattr oldtios");
}

void resume_after_continue() {
    continue_requested = 0;
    set_relay_modes_again();
    if (!session_terminals.no_tty && session_terminals.master_fd >= 0) copy_window_size();
}

void suspend_as_asked() {
    suspend_requested = 0;
    restore_terminal_modes();
    stop_as_asked();
    // Also when the stop did not happen (an orphaned process group): the
    // relay needs its modes again either way.
    resume_after_continue();
}

}  // namespace ttyxlat
