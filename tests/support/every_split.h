// The ways a test cuts one input into the reads that deliver it, for stages
// whose state carries from one read to the next: a cut anywhere must give
// what the whole input in one read gives.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ttyxlat::testing {

// Calls `check(reads)` with `input` cut into two reads at every position,
// the empty read before or after it included, each under a trace that names
// the cut.
template <typename Check>
void for_every_split_in_two(const std::string& input, Check check) {
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        check(std::vector<std::string>{input.substr(0, cut), input.substr(cut)});
    }
}

// `input` one byte per read.
inline std::vector<std::string> one_byte_per_read(const std::string& input) {
    std::vector<std::string> reads;
    for (char c : input) reads.emplace_back(1, c);
    return reads;
}

}  // namespace ttyxlat::testing
