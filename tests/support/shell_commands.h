// Commands typed into the interactive shell of a running program.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "support/pty_session.h"

namespace ttyxlat::testing {

// Runs `command` in the shell and returns what it printed. The markers are
// split by quotes so the shell's echo of the typed line does not match them.
inline std::string shell_output(pty_session& session, const std::string& command,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::size_t from = session.output().size();
    session.send("echo @@''B; " + command + "; echo @@''E\r");
    if (!session.wait_for("@@E", timeout, from)) return "<no answer from the shell>";
    const std::string& output = session.output();
    std::size_t begin = output.find("@@B", from) + 3;
    return output.substr(begin, output.find("@@E", begin) - begin);
}

// The bytes as `od -An -tx1` prints them, without its line breaks: a blank
// and two hex digits each.
inline std::string hex_pairs(const std::string& bytes) {
    std::string text;
    char pair[4];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, " %02x", b);
        text += pair;
    }
    return text;
}

}  // namespace ttyxlat::testing
