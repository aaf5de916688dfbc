#include "pty/pty_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/messages.h"

namespace ttyxlat {

namespace {

constexpr char slave_prefix[] = "/dev/tty";
constexpr char master_prefix[] = "/dev/pty";
constexpr std::size_t prefix_length = sizeof slave_prefix - 1;  // both prefixes: 8
constexpr std::size_t device_name_length = prefix_length + 2;   // "/dev/ttyXY"
constexpr char hex_digits[] = "0123456789abcdef";

bool begins_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The candidate index of the pair letter `x`, digit `y`, or -1.
int pair_index(char x, char y) {
    int digit;
    if (y >= '0' && y <= '9') {
        digit = y - '0';
    } else if (y >= 'a' && y <= 'f') {
        digit = y - 'a' + 10;
    } else {
        return -1;
    }
    if (x < 'a' || x > 'z') return -1;
    return (x - 'a') * 16 + digit;
}

void mark(pty_choice& choice, int first, int last) {
    for (int index = first; index <= last; ++index) choice.pty_candidates[index] = true;
}

enum class token_outcome { next_token, stop, invalid };

// One token of a specification. The checks run in this order because the
// first two leave openpty in charge while everything else asks for the scan.
token_outcome apply_token(pty_choice& choice, const char* token) {
    if (token[0] == '\0') return token_outcome::next_token;  // between two commas
    if (token[0] == '-') {
        choice.use_openpty = true;
        return token_outcome::stop;
    }
    if (begins_with(token, "unix98")) {
        choice.use_openpty = true;
        return token_outcome::stop;
    }
    choice.use_openpty = false;
    if (begins_with(token, "auto")) {
        mark(choice, 0, pty_candidate_count - 1);
        return token_outcome::stop;
    }
    if (!begins_with(token, slave_prefix)) return token_outcome::invalid;

    std::size_t length = std::strlen(token);
    if (length == device_name_length) {
        int index = candidate_index(token);
        if (index < 0) return token_outcome::invalid;
        mark(choice, index, index);
        return token_outcome::next_token;
    }
    if (length > device_name_length && token[device_name_length] == '-') {
        // Only the last two characters after the '-' name the end, so
        // "-pf", "-ttypf" and "-/dev/ttypf" all mean the same pair.
        int first = pair_index(token[device_name_length - 2], token[device_name_length - 1]);
        int last = candidate_index(token + device_name_length + 1);
        if (first < 0 || last < 0 || last < first) return token_outcome::invalid;
        mark(choice, first, last);
        return token_outcome::next_token;
    }
    return token_outcome::invalid;
}

}  // namespace

int parse_pty_spec(pty_choice& choice, char* text) {
    if (*text == '\0') return 1;  // names nothing
    // Tokens after one that ends the reading change nothing, but they are
    // checked all the same: a mistake is told wherever it stands.
    pty_choice unused;
    pty_choice* applied_to = &choice;
    char* token = text;
    while (token) {
        char* comma = std::strchr(token, ',');
        char* next = nullptr;
        if (comma) {
            *comma = '\0';
            next = comma + 1;
        }
        switch (apply_token(*applied_to, token)) {
        case token_outcome::next_token:
            break;
        case token_outcome::stop:
            applied_to = &unused;
            break;
        case token_outcome::invalid:
            return 1;
        }
        token = next;
    }
    return 0;
}

int candidate_index(const char* name) {
    std::size_t length = std::strlen(name);
    if (length < 2) return -1;
    return pair_index(name[length - 2], name[length - 1]);
}

const char* slave_name(int index) {
    static char slave_buffer[16];
    if (index < 0 || index >= pty_candidate_count) return nullptr;
    std::memcpy(slave_buffer, slave_prefix, prefix_length);
    slave_buffer[prefix_length] = static_cast<char>('a' + index / 16);
    slave_buffer[prefix_length + 1] = hex_digits[index % 16];
    slave_buffer[prefix_length + 2] = '\0';
    return slave_buffer;
}

const char* master_name(const char* slave) {
    static char master_buffer[16];
    std::size_t length = std::strlen(slave);
    // A name without two characters to take would make us read before it.
    if (length < 2) return nullptr;
    std::memcpy(master_buffer, master_prefix, prefix_length);
    master_buffer[prefix_length] = slave[length - 2];
    master_buffer[prefix_length + 1] = slave[length - 1];
    master_buffer[prefix_length + 2] = '\0';
    return master_buffer;
}

int open_device_rdwr(const char* path) { return ::open(path, O_RDWR); }

int scan_pty_candidates(const pty_choice& choice, int& master_fd, int& slave_fd,
                        const device_opener& open_device) {
    int tried = 0;
    int absent = 0;
    char last_tried[16] = "";
    for (int index = 0; index < pty_candidate_count; ++index) {
        if (!choice.pty_candidates[index]) continue;
        const char* slave = slave_name(index);
        const char* master = master_name(slave);
        master_fd = open_device(master);
        if (master_fd < 0) {
            // Taken or absent: try the next pair.
            ++tried;
            if (errno == ENOENT) ++absent;
            std::strcpy(last_tried, master);
            continue;
        }
        slave_fd = open_device(slave);
        if (slave_fd < 0) {
            // A master we hold but cannot use must not stay open behind us.
            warn_error(errno, "%s", slave);
            ::close(master_fd);
            master_fd = -1;
            return 1;
        }
        return 0;
    }
    // Where there are no such devices at all (systems with only openpty),
    // "no free" would send the user looking for who holds them.
    if (tried == 1 && absent == 1)
        warn("ERROR: No free ptys: %s does not exist (-p unix98 uses openpty)", last_tried);
    else if (tried > 0 && absent == tried)
        warn("ERROR: No free ptys: no BSD pseudo-terminal (/dev/ptyXY) exists here (-p unix98 uses openpty)");
    else
        warn("ERROR: No free ptys.");
    return 1;
}

}  // namespace ttyxlat
