// What the stress tests share: their sizes, a known stream of Latin-1 text
// and its UTF-8 form computed with iconv (not with the program's tables), and
// checks of a stream that is never kept whole.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/stream_hash.h"
#include "support/iconv_reference.h"

namespace ttyxlat::testing {

// CI sizes by default; TTYXLAT_STRESS_FULL=1 gives the full ones.
inline bool full_stress() {
    const char* full = std::getenv("TTYXLAT_STRESS_FULL");
    return full && std::string_view(full) == "1";
}

inline std::size_t stress_size(std::size_t ci, std::size_t full) { return full_stress() ? full : ci; }

constexpr std::size_t mebibyte = 1024 * 1024;

inline std::string latin1_to_utf8(const std::string& text) { return convert_whole("UTF-8", "ISO-8859-1", text); }

// One line of every printable Latin-1 byte and a tab, without ESC, NUL or
// newline: nothing in it switches the output filter or the terminal.
inline std::string latin1_line() {
    std::string line = "\t";
    for (int byte = 0x20; byte <= 0xff; ++byte) line.push_back(static_cast<char>(byte));
    return line;
}

// The hash of the first `total` bytes of `period` repeated, as `convert`
// turns them into what the user sees, computed one period at a time.
template <typename Convert>
std::uint64_t hash_of_repeated(const std::string& period, std::size_t total, Convert converted) {
    bench::stream_hash hash;
    const std::string whole = converted(period);
    for (std::size_t i = 0; i < total / period.size(); ++i)
        hash.update(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    const std::string rest = converted(period.substr(0, total % period.size()));
    hash.update(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());
    return hash.finish();
}

// Hashes a stream piece by piece.
struct hashing_consumer {
    bench::stream_hash hash;
    bool operator()(std::string_view bytes) {
        hash.update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return true;
    }
};

// Checks a stream piece by piece against `period` repeated, after a head
// that ends with `head_end`; remembers how much followed the period and the
// stream's last bytes.
class repeating_checker {
public:
    repeating_checker(std::string period, std::string head_end)
        : period_(std::move(period)), head_end_(std::move(head_end)) {}

    bool consume(std::string_view bytes) {
        for (char byte : bytes) {
            tail_.push_back(byte);
            if (in_head_) {
                head_.push_back(byte);
                in_head_ = head_.size() < head_end_.size() ||
                           head_.compare(head_.size() - head_end_.size(), head_end_.size(), head_end_) != 0;
                continue;
            }
            ++after_head_;
            if (matching_ && byte == period_[at_]) {
                at_ = (at_ + 1) % period_.size();
                ++matched_;
            } else {
                matching_ = false;
            }
        }
        if (tail_.size() > 4 * tail_kept) tail_.erase(0, tail_.size() - tail_kept);
        return true;
    }

    const std::string& head() const { return head_; }
    std::size_t matched() const { return matched_; }  // bytes after the head that followed the period
    std::size_t total_after_head() const { return after_head_; }
    std::string tail() const {
        return tail_.size() > tail_kept ? tail_.substr(tail_.size() - tail_kept) : tail_;
    }

private:
    static constexpr std::size_t tail_kept = 256;
    std::string period_;
    std::string head_end_;
    bool in_head_ = true;
    std::size_t at_ = 0;
    std::size_t matched_ = 0;
    std::size_t after_head_ = 0;
    bool matching_ = true;
    std::string head_;
    std::string tail_;
};

inline bool same_attributes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Quotes a path for the shell.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace ttyxlat::testing
