// A typed character made from a test's UTF-8 text, as the UTF-8 assembly
// stage hands one to an encoder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "bytes/typed_character.h"

namespace ttyxlat::testing {

// `utf8` is one character of at most four bytes; a longer text is a fault of
// the test, reported, and cut to what the character holds.
inline typed_character typed_from(std::string_view utf8) {
    typed_character typed;
    constexpr std::size_t room = sizeof typed.bytes;
    EXPECT_LE(utf8.size(), room) << "not one UTF-8 character: " << ::testing::PrintToString(utf8);
    const std::size_t length = std::min(utf8.size(), room);
    std::copy_n(utf8.begin(), length, typed.bytes);
    typed.length = static_cast<int>(length);
    return typed;
}

}  // namespace ttyxlat::testing
