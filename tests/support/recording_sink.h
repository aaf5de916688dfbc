// A sink that keeps every write call apart, so tests see where flushes fall,
// and that can be told to fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bytes/staging.h"

namespace ttyxlat::testing {

class recording_sink : public output_sink {
public:
    // Writes from this one on (counted from 0) fail; -1: none fails.
    int first_failing_write = -1;
    int attempts = 0;
    std::vector<std::string> writes;  // the successful writes, in order

    bool write_bytes(const unsigned char* bytes, std::size_t count) override {
        const int index = attempts++;
        if (first_failing_write >= 0 && index >= first_failing_write) return false;
        writes.emplace_back(reinterpret_cast<const char*>(bytes), count);
        return true;
    }

    std::string all() const {
        std::string joined;
        for (const std::string& write : writes) joined += write;
        return joined;
    }
};

inline const unsigned char* bytes_of(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace ttyxlat::testing
