// A program's process as /proc shows it: ended, stopped, its children.
// Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace ttyxlat::testing {

// The state letter of /proc/PID/stat (R, S, T, Z, ...); 0 once it is gone.
inline char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t state = line.rfind(") ");
    return state == std::string::npos ? 0 : line[state + 2];
}

inline bool process_state_within(pid_t pid, std::chrono::milliseconds timeout, bool (*reached)(char)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reached(process_state(pid))) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// True once `pid` has ended (gone, or a zombie nobody reaped yet).
inline bool process_ends_within(pid_t pid, std::chrono::milliseconds timeout) {
    return process_state_within(pid, timeout, [](char state) { return state == 0 || state == 'Z' || state == 'X'; });
}

// True once `pid` is stopped by a signal (state T).
inline bool process_stops_within(pid_t pid, std::chrono::milliseconds timeout) {
    return process_state_within(pid, timeout, [](char state) { return state == 'T'; });
}

// The first child of `parent`, once it has one; -1 after the timeout.
inline pid_t child_of(pid_t parent, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (;;) {
        std::ifstream children(path);
        pid_t child = -1;
        if (children >> child && child > 0) return child;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace ttyxlat::testing
