/*
 * Runs the program on a pseudo-terminal and passes its standard output to a callback piece by
 * piece, at a pace the caller sets; only standard error is stored. Output is read from the
 * terminal's master side or from a pipe, and in the first case output_fd_ and master_fd_ are the
 * same descriptor. read_once does one wait and one read, and read_while and read_to_end repeat it.
 * read_to_end and wait_exit_unread notice the end without reaping, take the processor time from
 * /proc, then reap. Either of them finishes the session, so call just one, once.
 */
#include "support/stream_session.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ttyxlat::testing {

namespace {

using clock = std::chrono::steady_clock;

// Keeps the other status flags. O_NONBLOCK belongs to the open file description, so duplicates of
// the descriptor share it.
void set_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child: the program on the terminal, standard output on `output_fd`.
[[noreturn]] void exec_program(const stream_options& options, int slave_fd, int output_fd, int error_fd) {
    // Filled completely before pointers into it are taken, as growth would move the strings.
    std::vector<std::string> storage{TTYXLAT_PROGRAM};
    for (const auto& argument : options.arguments) storage.push_back(argument);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    exec_child({.program = argv[0], .argv = argv.data(), .terminal_fd = slave_fd, .input_fd = slave_fd,
                .output_fd = output_fd, .error_fd = error_fd},
               [&] {
                   // Acts on descriptor 1, so it has to run after standard output has been put
                   // there.
                   if (options.output_non_blocking) set_non_blocking(1);
               });
}

// Ended but not yet reaped, so /proc still has its figures.
bool has_ended(pid_t pid) {
    // WNOWAIT leaves the child as a zombie for a later waitpid. waitid also returns 0 when nothing
    // has ended; si_pid then stays zero, which is why it is compared with the pid.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

}  // namespace

// Opens a terminal just to read the attributes a new one starts with.
termios default_terminal_attributes() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
    termios attributes{};
    tcgetattr(slave, &attributes);
    close(master);
    close(slave);
    return attributes;
}

stream_session::stream_session(const stream_options& options) : buffer_(1 << 16) {
    termios attributes = options.attributes ? *options.attributes : default_terminal_attributes();
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&master_fd_, &slave_fd_, nullptr, &attributes, &size) != 0) fail("openpty");
    // Read back from the terminal, so this records what is really in force and not what was asked
    // for.
    if (tcgetattr(slave_fd_, &initial_attributes_) != 0) fail("tcgetattr");
    // openpty does not set close-on-exec. An inherited master would keep the terminal from hanging
    // up when the session closes its own.
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) fail("pipe");
    int output_pipe[2] = {-1, -1};
    if (options.output_to_pipe && pipe2(output_pipe, O_CLOEXEC) != 0) fail("pipe");
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0)
        exec_program(options, slave_fd_, options.output_to_pipe ? output_pipe[1] : slave_fd_, error_pipe[1]);
    close(error_pipe[1]);
    error_fd_ = error_pipe[0];
    if (options.output_to_pipe) {
        close(output_pipe[1]);
        output_fd_ = output_pipe[0];
    } else {
        output_fd_ = master_fd_;
    }
    // send and offer need this to notice a full terminal, and read_errors needs it to stop once
    // the pipe is empty. Without a pipe the master is simply set twice.
    set_non_blocking(master_fd_);
    set_non_blocking(error_fd_);
    set_non_blocking(output_fd_);
}

stream_session::~stream_session() {
    if (!exited_ && pid_ > 0) {
        kill_and_reap(pid_);
    }
    // When output comes from the terminal this is the master itself, and the loop below closes it.
    if (output_fd_ >= 0 && output_fd_ != master_fd_) close(output_fd_);
    for (int fd : {master_fd_, slave_fd_, error_fd_})
        if (fd >= 0) close(fd);
}

// Unlike pty_session::send, this reads nothing while it waits. If the program is blocked on unread
// output it takes no input, and the call throws once ten seconds have passed.
void stream_session::send(std::string_view bytes) {
    auto deadline = clock::now() + 10s;
    while (!bytes.empty()) {
        ssize_t n = write(master_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) fail("write to terminal");
        if (clock::now() > deadline) throw std::runtime_error("terminal does not take input");
        std::this_thread::sleep_for(10ms);
    }
}

// A single attempt that never waits. If 100 bytes are offered and 60 is returned, the last 40 are
// still to be sent. A full terminal and a failed write both give 0.
std::size_t stream_session::offer(std::string_view bytes) {
    ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void stream_session::read_errors() { read_available(error_fd_, error_); }

// One wait of at most `wait_ms` and one read. True when bytes came; `ended`
// when standard output can bring nothing more (end of file, or the terminal
// hung up).
bool stream_session::read_once(const output_consumer& consume, std::size_t read_size, int wait_ms,
                               bool& ended) {
    pollfd fds[2] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}};
    // After close_output_reader only the second entry, standard error, is polled.
    int nfds = output_fd_ >= 0 ? 2 : 1;
    pollfd* first = output_fd_ >= 0 ? fds : fds + 1;
    if (poll(first, static_cast<nfds_t>(nfds), wait_ms) <= 0) return false;
    // Emptied at every wake-up, so the program does not stall on a full error pipe while its
    // output is being read.
    read_errors();
    if (output_fd_ < 0 || !fds[0].revents) return false;
    ssize_t n = read(output_fd_, buffer_.data(), std::min(read_size, buffer_.size()));
    if (n > 0) {
        bool more = consume(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
        // A consumer that wants no more ends the reading, yet the call still returns true because
        // bytes did come.
        if (!more) ended = true;
        return true;
    }
    // A hung-up terminal fails with an error where a pipe gives 0; both mean the end. An empty
    // descriptor or an interrupted read does not.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended = true;
    return false;
}

// True when the consumer stopped or the output ended, false when the time ran out. The program is
// neither waited for nor killed, so the session can go on.
bool stream_session::read_while(const output_consumer& consume, const reader_pace& pace,
                                std::chrono::milliseconds timeout) {
    auto deadline = clock::now() + timeout;
    bool stopped = false;
    int reads = 0;
    while (clock::now() < deadline) {
        bool ended = false;
        bool got = read_once(consume, pace.read_size, 20, ended);
        if (ended) {
            stopped = true;
            break;
        }
        // Only reads that brought bytes count. With reads_per_pause at 4 the pause follows the
        // 4th, 8th and 12th; at 0 there is none.
        if (got && pace.reads_per_pause > 0 && ++reads % pace.reads_per_pause == 0)
            std::this_thread::sleep_for(pace.pause);
    }
    return stopped;
}

stream_exit stream_session::read_to_end(const output_consumer& consume, const reader_pace& pace,
                                        std::chrono::milliseconds timeout) {
    stream_exit result;
    auto deadline = clock::now() + timeout;
    int reads = 0;
    bool output_ended = false;
    for (;;) {
        bool got = false;
        // A descriptor at its end makes poll return at once, so from here on the loop sleeps and
        // reads only standard error. The consumer is not called again.
        if (output_ended) {
            read_errors();
            std::this_thread::sleep_for(10ms);
        } else {
            got = read_once(consume, pace.read_size, 20, output_ended);
        }
        if (got && pace.reads_per_pause > 0 && ++reads % pace.reads_per_pause == 0)
            std::this_thread::sleep_for(pace.pause);
        // While output flows the program has not ended; look once it pauses.
        if (!got && has_ended(pid_)) break;
        if (clock::now() >= deadline) {
            kill_and_reap(pid_);
            exited_ = true;
            return result;  // exited stays false: it had to be killed
        }
    }
    // Must come before waitpid, which removes the process and its figures from /proc.
    result.cpu_seconds = cpu_seconds();
    int status;
    waitpid(pid_, &status, 0);
    exited_ = true;
    result.exit = exit_result_of(status);
    // What it wrote last is still waiting in the terminal or the pipe.
    for (bool ended = output_ended; !ended;) {
        // A wait of 0 takes only what is already there, without pauses, and stops at the first
        // read that brings nothing.
        if (!read_once(consume, pace.read_size, 0, ended)) break;
    }
    read_errors();
    return result;
}

// Output is left where it is, so the program must be able to end with it unread; one that blocks
// on it is killed at the deadline.
stream_exit stream_session::wait_exit_unread(std::chrono::milliseconds timeout) {
    stream_exit result;
    const auto deadline = clock::now() + timeout;
    while (!has_ended(pid_)) {
        read_errors();
        if (clock::now() >= deadline) {
            kill_and_reap(pid_);
            exited_ = true;
            return result;  // exited stays false: it had to be killed
        }
        std::this_thread::sleep_for(10ms);
    }
    result.cpu_seconds = cpu_seconds();
    int status;
    waitpid(pid_, &status, 0);
    exited_ = true;
    result.exit = exit_result_of(status);
    read_errors();
    return result;
}

// With a pipe, the program's later writes fail for want of a reader. With the terminal, the master
// stays open for input and only the reading stops.
void stream_session::close_output_reader() {
    if (output_fd_ >= 0 && output_fd_ != master_fd_) close(output_fd_);
    output_fd_ = -1;
}

// Works only until the child is reaped; with no entry in /proc the result is -1.
double stream_session::cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The name in parentheses may itself hold blanks or parentheses, so fields are counted from
    // the last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) user = std::stoll(field);
        if (number == 15) system = std::stoll(field);
    }
    // Both figures are in clock ticks: 150 user and 50 system at 100 ticks a second make 2.0
    // seconds.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string stream_session::error_output() {
    read_errors();
    return without_locale_notice(error_);
}

termios stream_session::attributes() const {
    termios attributes{};
    if (tcgetattr(slave_fd_, &attributes) != 0) fail("tcgetattr");
    return attributes;
}

}  // namespace ttyxlat::testing
