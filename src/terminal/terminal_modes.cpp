#include "terminal/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

enum class on_signal { give_up_when_asked_to_stop, carry_on };

// tcsetattr, called again when a signal interrupted it: in the background
// the kernel stops us there and the call goes on after SIGCONT.
bool set_attributes(const termios& modes, on_signal rule, const signal_flags* signals = nullptr) {
    for (;;) {
        if (tcsetattr(0, TCSANOW, &modes) == 0) return true;
        if (errno != EINTR) return false;
        if (rule == on_signal::give_up_when_asked_to_stop && signals->stop_requested) return false;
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
bool wait_for_foreground(const signal_flags& signals) {
    while (in_background()) {
        if (tcdrain(0) != 0 && (errno != EINTR || signals.stop_requested)) return false;
    }
    return true;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool relay_modes_in_place(const user_terminal& user) {
    termios now;
    return tcgetattr(0, &now) == 0 && same_modes(now, user.relay_as_kept);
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

termios slave_modes(const termios& saved, shell_iutf8 iutf8) {
    termios modes = saved;
    if (iutf8 == shell_iutf8::cleared) modes.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    if (iutf8 == shell_iutf8::set) modes.c_iflag |= IUTF8;
    return modes;
}

void set_terminal_modes(user_terminal& user, const signal_flags& signals, bool change_xon_xoff, bool pause) {
    if (user.no_tty) return;
    // A terminal we cannot have (an orphaned background group is refused
    // with EIO) is left alone, as is one the user asked us to leave.
    if (!wait_for_foreground(signals)) {
        user.no_tty = true;
        return;
    }
    // Without the user's attributes there is nothing sound to restore later
    // (an all-zero record would even hang the line up): leave it alone.
    if (tcgetattr(0, &user.saved) != 0) {
        user.no_tty = true;
        return;
    }
    user.relay = relay_modes(user.saved, change_xon_xoff);
    if (!set_attributes(user.relay, on_signal::give_up_when_asked_to_stop, &signals)) {
        user.no_tty = true;
        return;
    }
    if (tcgetattr(0, &user.relay_as_kept) != 0) user.relay_as_kept = user.relay;
    note_terminal_raw(true);
    // Last: a fault handler that finds it set has everything it needs.
    user.relay_modes_set = true;
    if (pause) {
        sleep(1);
        std::putc(' ', stdout);  // reaches the terminal with the next flush
        sleep(1);
    }
}

void set_relay_modes_again(user_terminal& user, const signal_flags& signals) {
    if (user.no_tty || !user.relay_modes_set) return;
    if (set_attributes(user.relay, on_signal::give_up_when_asked_to_stop, &signals)) note_terminal_raw(true);
}

bool restore_terminal_modes(const user_terminal& user) {
    if (user.no_tty || !user.relay_modes_set) return true;
    if (in_background() && !relay_modes_in_place(user)) {
        note_terminal_raw(false);
        return true;
    }
    if (!set_attributes(user.saved, on_signal::carry_on)) return false;
    note_terminal_raw(false);
    return true;
}

}  // namespace ttyxlat
