// The measuring end of the relay benchmark. It plays the user's terminal: it
// starts a command with a fresh pseudo-terminal as its standard input (and,
// as asked, as its standard output or with a pipe there), reads what arrives
// with 32 KiB reads, and measures. Every wait is bounded and the command's
// process group is always killed before it returns.
//
//   pty_bench hash FILE
//   pty_bench throughput --stdout pty|pipe --marker TEXT --length N --hash H -- COMMAND...
//   pty_bench latency --marker TEXT --count N -- COMMAND...
//   pty_bench startup --marker TEXT -- COMMAND...      (--marker "" : time to exit only)
//
// Results are printed as one line of key=value pairs; "ok=0" and a reason on
// failure, with exit status 1.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stream_hash.h"

namespace ttyxlat::bench {
namespace {

constexpr std::size_t read_size = 32768;
unsigned char read_buffer[read_size];

double now_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void fail(const char* reason) {
    std::printf("ok=0 reason=%s\n", reason);
    std::exit(1);
}

// ---- Options --------------------------------------------------------------

struct options {
    std::string stdout_kind = "pty";
    std::string marker;
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    int count = 2000;
    double timeout = 120;
    std::string stderr_path = "/dev/null";
    char** command = nullptr;
};

options parse_options(int argc, char** argv) {
    options parsed;
    int i = 2;
    for (; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) fail("option-without-value");
        const char* value = argv[++i];
        if (name == "--stdout") parsed.stdout_kind = value;
        else if (name == "--marker") parsed.marker = value;
        else if (name == "--length") parsed.length = std::strtoull(value, nullptr, 10);
        else if (name == "--hash") parsed.hash = std::strtoull(value, nullptr, 16);
        else if (name == "--count") parsed.count = std::atoi(value);
        else if (name == "--timeout") parsed.timeout = std::atof(value);
        else if (name == "--stderr") parsed.stderr_path = value;
        else fail("unknown-option");
    }
    if (i >= argc) fail("no-command");
    if (parsed.stdout_kind != "pty" && parsed.stdout_kind != "pipe") fail("bad-stdout");
    parsed.command = argv + i;
    return parsed;
}

// ---- The command under test -----------------------------------------------

struct child_process {
    pid_t pid = -1;
    int pidfd = -1;
    int master_fd = -1;  // the terminal the command has as standard input
    int pipe_fd = -1;    // its standard output when that is a pipe
    double started = 0;
};

void kill_children_of(pid_t parent) {
    DIR* processes = opendir("/proc");
    if (!processes) return;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
        FILE* stat = std::fopen(path, "r");
        if (!stat) continue;
        int parent_of_pid = 0;
        // Field 4 is the parent; the name in field 2 may hold blanks, so
        // the scan starts after its closing parenthesis.
        char line[512];
        if (std::fgets(line, sizeof line, stat)) {
            const char* after_name = std::strrchr(line, ')');
            if (after_name) std::sscanf(after_name + 1, " %*c %d", &parent_of_pid);
        }
        std::fclose(stat);
        if (parent_of_pid == parent) kill(pid, SIGKILL);
    }
    closedir(processes);
}

// The command being measured, for the termination handler.
volatile pid_t running_command = -1;

// Ended from outside (the benchmark script interrupted): the command goes
// too, and is reaped, so nothing is left behind.
void on_termination(int) {
    const pid_t pid = running_command;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    // What the command started is hung up with it and comes back to us (we
    // are its subreaper) to be reaped; the alarm bounds the wait.
    alarm(3);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    _exit(1);
}

// The processes that the command left behind and that have come back to
// us: killed if still alive after a grace period, and reaped, all within a
// few seconds.
void reap_left_behind() {
    const double deadline = now_seconds() + 3;
    const double kill_after = now_seconds() + 1;
    for (;;) {
        pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0) continue;
        if (reaped < 0 || now_seconds() > deadline) return;  // ECHILD: none left
        if (now_seconds() > kill_after) kill_children_of(getpid());
        usleep(20000);
    }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

child_process start_command(const options& given) {
    child_process child;
    child.master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (child.master_fd < 0 || grantpt(child.master_fd) != 0 || unlockpt(child.master_fd) != 0)
        fail("posix_openpt");
    const std::string slave_name = ptsname(child.master_fd);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(child.master_fd, TIOCSWINSZ, &size);

    int pipe_ends[2] = {-1, -1};
    if (given.stdout_kind == "pipe" && pipe2(pipe_ends, O_CLOEXEC) != 0) fail("pipe");

    child.started = now_seconds();
    child.pid = fork();
    if (child.pid < 0) fail("fork");
    if (child.pid == 0) {
        // A session of its own with the new terminal as controlling terminal,
        // as a login shell would have it.
        setsid();
        int slave_fd = open(slave_name.c_str(), O_RDWR);
        if (slave_fd < 0) _exit(126);
        ioctl(slave_fd, TIOCSCTTY, 0);
        int error_fd = open(given.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(slave_fd, 0);
        dup2(pipe_ends[1] >= 0 ? pipe_ends[1] : slave_fd, 1);
        if (error_fd >= 0) dup2(error_fd, 2);
        if (slave_fd > 2) close(slave_fd);
        if (error_fd > 2) close(error_fd);
        execvp(given.command[0], given.command);
        _exit(127);
    }
    running_command = child.pid;
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    child.pipe_fd = pipe_ends[0];
    child.pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    set_nonblocking(child.master_fd);
    if (child.pipe_fd >= 0) set_nonblocking(child.pipe_fd);
    return child;
}

// Peak resident set of the command itself (not of the shell and programs it
// runs), in KiB; -1 once it has gone.
long peak_resident_kib(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* status = std::fopen(path, "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Reads one block from fd; returns the count, 0 at its end (EOF or EIO),
// -1 when nothing was there.
ssize_t read_block(int fd) {
    ssize_t count = read(fd, read_buffer, read_size);
    if (count > 0) return count;
    if (count == 0 || errno == EIO) return 0;
    return -1;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Time the command itself (not its children) has spent on a processor, in
// seconds; -1 once it has gone.
double processor_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* schedstat = std::fopen(path, "r");
    if (!schedstat) return -1;
    unsigned long long nanoseconds = 0;
    const bool read_it = std::fscanf(schedstat, "%llu", &nanoseconds) == 1;
    std::fclose(schedstat);
    return read_it ? static_cast<double>(nanoseconds) * 1e-9 : -1;
}

bool has_exited(child_process& child, int* status) {
    return child.pid > 0 && waitpid(child.pid, status, WNOHANG) == child.pid;
}

// Waits up to grace seconds for the command to end by itself (reading and
// discarding what it still writes, so it cannot block), then hangs it up and
// kills its process group. Returns the seconds from start to its exit, or -1
// when it had to be killed.
double end_command(child_process& child, double grace) {
    double exited_at = -1;
    int status;
    const double deadline = now_seconds() + grace;
    while (child.pid > 0) {
        if (has_exited(child, &status)) {
            exited_at = now_seconds() - child.started;
            child.pid = -1;
            break;
        }
        double left = deadline - now_seconds();
        if (left <= 0) break;
        pollfd watched[3] = {{child.pidfd, POLLIN, 0}, {child.master_fd, POLLIN, 0}, {child.pipe_fd, POLLIN, 0}};
        if (poll(watched, 3, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) break;
        // A terminal no one holds any more, or a pipe no one writes to, has
        // nothing left to drain.
        if ((watched[1].revents & (POLLIN | POLLHUP)) && read_block(child.master_fd) == 0) close_fd(child.master_fd);
        if ((watched[2].revents & (POLLIN | POLLHUP)) && read_block(child.pipe_fd) == 0) close_fd(child.pipe_fd);
    }
    if (child.pid > 0) {
        // Hung up first, as a closed terminal would; killed if that is not enough.
        kill(-child.pid, SIGHUP);
        kill(child.pid, SIGHUP);
        for (int tries = 0; tries < 20 && !has_exited(child, &status); ++tries) usleep(50000);
        if (waitpid(child.pid, &status, WNOHANG) == 0) {
            kill(-child.pid, SIGKILL);
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
        }
        child.pid = -1;
    }
    running_command = -1;
    reap_left_behind();
    close_fd(child.master_fd);
    close_fd(child.pipe_fd);
    close_fd(child.pidfd);
    return exited_at;
}

// ---- Finding the marker in the stream -------------------------------------

// Only the bytes before the marker are searched, a few hundred at most, so
// a window compared at every byte is fast enough and right for any marker.
class marker_search {
public:
    explicit marker_search(const std::string& marker) : marker_(marker) {}

    // Returns how many bytes of the block precede the data that follows the
    // marker, or -1 when the marker has not been completed in this block.
    long feed(const unsigned char* bytes, std::size_t count) {
        if (marker_.empty()) return 0;
        for (std::size_t i = 0; i < count; ++i) {
            window_.push_back(static_cast<char>(bytes[i]));
            if (window_.size() > marker_.size()) window_.erase(0, 1);
            if (window_ == marker_) return static_cast<long>(i + 1);
        }
        return -1;
    }

private:
    std::string marker_;
    std::string window_;
};

// Waits until the marker has arrived on fd, discarding what the other
// descriptor brings meanwhile. Bytes that follow the marker in the same
// block are handed to after_marker.
template <typename Handler>
bool wait_for_marker(child_process& child, int fd, const std::string& marker, double deadline,
                     Handler after_marker) {
    marker_search search(marker);
    int other_fd = fd == child.master_fd ? child.pipe_fd : child.master_fd;
    while (now_seconds() < deadline) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {other_fd, POLLIN, 0}};
        int left_ms = static_cast<int>((deadline - now_seconds()) * 1000) + 1;
        if (poll(watched, 2, left_ms) < 0 && errno != EINTR) return false;
        if (watched[1].revents & (POLLIN | POLLHUP) && read_block(other_fd) == 0) other_fd = -1;
        if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
        ssize_t count = read_block(fd);
        if (count == 0) return false;
        if (count < 0) continue;
        long used = search.feed(read_buffer, static_cast<std::size_t>(count));
        if (used >= 0) {
            after_marker(read_buffer + used, static_cast<std::size_t>(count - used));
            return true;
        }
    }
    return false;
}

// ---- Modes ------------------------------------------------------------------

int run_hash(int argc, char** argv) {
    if (argc < 3) fail("no-file");
    int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open");
    stream_hash hash;
    ssize_t count;
    while ((count = read(fd, read_buffer, read_size)) > 0) hash.update(read_buffer, static_cast<std::size_t>(count));
    close(fd);
    std::printf("length=%" PRIu64 " hash=%016" PRIx64 "\n", hash.length(), hash.finish());
    return 0;
}

// The expected bytes follow the marker; the clock runs from the block that
// completes the marker to the block that completes the expected length.
int run_throughput(const options& given) {
    child_process child = start_command(given);
    const double deadline = child.started + given.timeout;
    const int data_fd = child.pipe_fd >= 0 ? child.pipe_fd : child.master_fd;
    stream_hash hash;
    std::uint64_t reads = 0;
    auto take = [&](const unsigned char* bytes, std::size_t count) {
        std::size_t wanted = static_cast<std::size_t>(given.length - hash.length());
        hash.update(bytes, std::min(count, wanted));
    };
    if (!wait_for_marker(child, data_fd, given.marker, deadline, take)) {
        end_command(child, 0);
        fail("marker-not-seen");
    }
    const double first = now_seconds();
    const double processor_first = processor_seconds(child.pid);
    int other_fd = data_fd == child.master_fd ? child.pipe_fd : child.master_fd;
    bool ended = false;
    while (hash.length() < given.length && !ended && now_seconds() < deadline) {
        pollfd watched[2] = {{data_fd, POLLIN, 0}, {other_fd, POLLIN, 0}};
        int left_ms = static_cast<int>((deadline - now_seconds()) * 1000) + 1;
        if (poll(watched, 2, left_ms) < 0 && errno != EINTR) break;
        if (watched[1].revents & (POLLIN | POLLHUP) && read_block(other_fd) == 0) other_fd = -1;
        if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
        ssize_t count = read_block(data_fd);
        if (count == 0) ended = true;
        if (count <= 0) continue;
        ++reads;
        take(read_buffer, static_cast<std::size_t>(count));
    }
    const double last = now_seconds();
    const long peak_kib = peak_resident_kib(child.pid);
    const double processor_last = processor_seconds(child.pid);
    const double busy = processor_first >= 0 && processor_last >= 0 ? processor_last - processor_first : -1;
    const std::uint64_t received = hash.length();
    const bool complete = received == given.length;
    const bool matches = complete && hash.finish() == given.hash;
    end_command(child, 10);

    const double seconds = last - first;
    std::printf("ok=%d complete=%d hash_ok=%d bytes=%" PRIu64 " seconds=%.4f mib_per_s=%.1f reads=%" PRIu64
                " peak_kib=%ld cpu_seconds=%.4f\n",
                matches ? 1 : 0, complete ? 1 : 0, matches ? 1 : 0, received, seconds,
                seconds > 0 ? static_cast<double>(received) / 1048576.0 / seconds : 0.0, reads, peak_kib, busy);
    return matches ? 0 : 1;
}

// One byte at a time to the command's standard input, each waited for on its
// standard output before the next is sent.
int run_latency(const options& given) {
    child_process child = start_command(given);
    const double deadline = child.started + given.timeout;
    if (!wait_for_marker(child, child.master_fd, given.marker, deadline, [](const unsigned char*, std::size_t) {})) {
        end_command(child, 0);
        fail("marker-not-seen");
    }
    constexpr int warm_up = 50;
    constexpr double per_key_limit = 2.0;
    std::vector<double> round_trips;
    round_trips.reserve(static_cast<std::size_t>(given.count));
    const char* keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t key_count = std::strlen(keys);
    for (int i = 0; i < warm_up + given.count; ++i) {
        const unsigned char key = static_cast<unsigned char>(keys[static_cast<std::size_t>(i) % key_count]);
        const double sent = now_seconds();
        if (write(child.master_fd, &key, 1) != 1) {
            end_command(child, 0);
            fail("write-key");
        }
        bool echoed = false;
        while (!echoed) {
            double left = std::min(sent + per_key_limit, deadline) - now_seconds();
            pollfd watched{child.master_fd, POLLIN, 0};
            if (left <= 0 || (poll(&watched, 1, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR)) {
                end_command(child, 0);
                fail("key-not-echoed");
            }
            if (!(watched.revents & (POLLIN | POLLHUP))) continue;
            ssize_t count = read_block(child.master_fd);
            if (count == 0) {
                end_command(child, 0);
                fail("terminal-closed");
            }
            for (ssize_t j = 0; j < count; ++j)
                if (read_buffer[j] == key) echoed = true;
        }
        if (i >= warm_up) round_trips.push_back(now_seconds() - sent);
    }
    const long peak_kib = peak_resident_kib(child.pid);
    end_command(child, 0);

    std::sort(round_trips.begin(), round_trips.end());
    auto at = [&](double fraction) {
        std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(round_trips.size() - 1));
        return round_trips[index] * 1e6;
    };
    std::printf("ok=1 count=%zu median_us=%.1f p99_us=%.1f max_us=%.1f peak_kib=%ld\n", round_trips.size(), at(0.5),
                at(0.99), round_trips.back() * 1e6, peak_kib);
    return 0;
}

// Time from the start of the command to its marker (its banner or its first
// output) or, without a marker, to its exit.
int run_startup(const options& given) {
    child_process child = start_command(given);
    const double deadline = child.started + given.timeout;
    double marker_ms = -1;
    if (!given.marker.empty()) {
        if (!wait_for_marker(child, child.master_fd, given.marker, deadline,
                             [](const unsigned char*, std::size_t) {})) {
            end_command(child, 0);
            fail("marker-not-seen");
        }
        marker_ms = (now_seconds() - child.started) * 1000;
    }
    // Timing the marker leaves the command running: it is ended at once.
    const double grace = given.marker.empty() ? std::max(0.0, deadline - now_seconds()) : 0.0;
    const double exited = end_command(child, grace);
    std::printf("ok=1 marker_ms=%.2f exit_ms=%.2f\n", marker_ms, exited < 0 ? -1.0 : exited * 1000);
    return 0;
}

}  // namespace
}  // namespace ttyxlat::bench

int main(int argc, char** argv) {
    using namespace ttyxlat::bench;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    // Orphans of the command come back to this process, which reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, on_termination);
    if (argc < 2) fail("no-mode");
    const std::string mode = argv[1];
    if (mode == "hash") return run_hash(argc, argv);
    const options given = parse_options(argc, argv);
    if (mode == "throughput") return run_throughput(given);
    if (mode == "latency") return run_latency(given);
    if (mode == "startup") return run_startup(given);
    fail("unknown-mode");
}
