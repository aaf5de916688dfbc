// Choosing the pseudo-terminal: openpty, or a scan of the BSD pairs
// /dev/ptyXY (master) and /dev/ttyXY (slave) named by a specification.
#pragma once

#include <functional>

namespace ttyxlat {

constexpr int pty_candidate_count = 416;  // 26 letters times 16 hex digits

struct pty_choice {
    bool use_openpty = true;  // false: scan the marked BSD pairs instead
    bool pty_candidates[pty_candidate_count] = {};
};

// Reads a comma-separated specification ("-", "unix98", "auto", /dev/ttyXY,
// /dev/ttyXY-ZW), cutting it in place at each comma read. "-", "unix98" and
// "auto" end what is applied; the tokens after them are still checked. 0,
// or 1 for a token anywhere that is none of these, an invalid name or range
// (reading stops there).
int parse_pty_spec(pty_choice& choice, char* text);

// 0..415 for a name whose last two characters are a letter a..z and a
// lower-case hex digit; -1 otherwise.
int candidate_index(const char* name);

// "/dev/ttyXY" for an index 0..415, else nullptr. Valid until the next call.
const char* slave_name(int index);

// "/dev/ptyXY" for a slave name. Valid until the next call.
const char* master_name(const char* slave);

// Opens a device O_RDWR; replaceable so the scan can be tested without BSD
// pseudo-terminals.
using device_opener = std::function<int(const char* path)>;
int open_device_rdwr(const char* path);

// Opens the first marked pair whose master opens. 0 with both descriptors
// set; 1 after the failure message ("ERROR: No free ptys", saying so when
// the devices asked for do not exist at all).
int scan_pty_candidates(const pty_choice& choice, int& master_fd, int& slave_fd,
                        const device_opener& open_device = open_device_rdwr);

}  // namespace ttyxlat
