// A fast, order-sensitive 64-bit hash over a byte stream that arrives in
// pieces of any size: the benchmark checks every relayed byte with it, so it
// must cost far less than the relay it checks. Not for security.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ttyxlat::bench {

class stream_hash {
public:
    void update(const unsigned char* bytes, std::size_t count) {
        length_ += count;
        if (count == 0) return;
        // A word begun by the last piece is completed first.
        if (carried_ > 0) {
            const std::size_t taken = std::min(count, word_size - carried_);
            std::memcpy(carry_ + carried_, bytes, taken);
            carried_ += taken;
            bytes += taken;
            count -= taken;
            if (carried_ < word_size) return;
            mix(load(carry_));
            carried_ = 0;
        }
        while (count >= word_size) {
            mix(load(bytes));
            bytes += word_size;
            count -= word_size;
        }
        std::memcpy(carry_, bytes, count);  // fewer than a word, kept for the next piece
        carried_ = count;
    }

    std::uint64_t finish() const {
        std::uint64_t state = state_;
        std::uint64_t tail = 0;
        std::memcpy(&tail, carry_, carried_);
        state = step(state, tail ^ (static_cast<std::uint64_t>(carried_) << 56));
        return step(state, length_);
    }

    std::uint64_t length() const { return length_; }

private:
    static constexpr std::size_t word_size = 8;

    static std::uint64_t load(const unsigned char* bytes) {
        std::uint64_t word;
        std::memcpy(&word, bytes, word_size);
        return word;
    }

    static std::uint64_t step(std::uint64_t state, std::uint64_t word) {
        state ^= word;
        state *= 0xff51afd7ed558ccdULL;
        state ^= state >> 33;
        return state;
    }

    void mix(std::uint64_t word) { state_ = step(state_, word); }

    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
    std::uint64_t length_ = 0;
    unsigned char carry_[word_size] = {};
    std::size_t carried_ = 0;
};

}  // namespace ttyxlat::bench
