/*
 * Runs a program in a forked child, either on a pseudo-terminal or with pipes alone, and gathers
 * what it writes. The session's constructor opens the terminal and the error pipe, forks, and
 * makes the parent's ends non-blocking. From then on pump does the waiting for bytes, and send,
 * wait_for, drain_for and wait_exit go through it, so the program's output keeps draining while
 * they wait. output_ only grows, so a position in it stays valid for later searches. Once the
 * child is reaped exited_ is set, and its pid is not signalled again. run_plain needs no session
 * and has its own read and reap loops.
 */
#include "support/pty_session.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace ttyxlat::testing {

namespace {

using clock = std::chrono::steady_clock;

// The result points into `storage`, which must outlive it and stay unchanged. All strings are
// stored before the first pointer is taken, because a growing vector moves them. Program "p" with
// arguments {"-u", "x"} gives "p", "-u", "x" and the closing null that exec needs. argument0
// replaces only the first entry; the file to execute is still options.program.
std::vector<char*> argument_vector(const run_options& options, std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(options.argument0.empty() ? options.program : options.argument0);
    for (const auto& argument : options.arguments) storage.push_back(argument);
    std::vector<char*> vector;
    for (auto& s : storage) vector.push_back(s.data());
    vector.push_back(nullptr);
    return vector;
}

// In the child, first: environment and working directory.
void prepare_child(const run_options& options) {
    // Unsetting comes first, so a name found in both lists ends up set.
    for (const auto& name : options.unset_environment) unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    // _exit, not exit: the child must not run exit handlers or flush stdio buffers that it copied
    // from the test process.
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
}

// In the child: standard input from options.stdin_file, or `otherwise`.
int input_of(const run_options& options, const char* otherwise_path, int otherwise_fd) {
    // The path is null only when the caller offers no default file, and then the descriptor (the
    // terminal) is used as it is.
    const char* path = options.stdin_file.empty() ? otherwise_path : options.stdin_file.c_str();
    if (!path) return otherwise_fd;
    int in = open(path, O_RDONLY);
    if (in < 0) _exit(126);
    return in;
}

// In the child, right before exec: everything else is already in place.
void occupy_descriptors(const run_options& options) {
    // A value of 10 fills descriptors 3 to 9. The copies made by dup2 are not close-on-exec, so
    // they are still open in the program.
    if (options.descriptors_open_below <= 3) return;
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0) _exit(126);
    for (int fd = 3; fd < options.descriptors_open_below; ++fd)
        if (fd != null_fd && dup2(null_fd, fd) < 0) _exit(126);
    // /dev/null may itself have been opened inside the range, where it stays as one of the
    // fillers. Above the range, say on 12 with a limit of 10, it would be one open descriptor too
    // many.
    if (null_fd >= options.descriptors_open_below) close(null_fd);
}

}  // namespace

// End of file, an empty non-blocking descriptor and a read error all end the loop in the same way,
// so the caller learns only what was appended. On a blocking descriptor the last read would wait.
void read_available(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return;
    }
}

const std::string& usage_text() {
    // Taken once from --help; the text itself is compared in one test only.
    static const std::string text = [] {
        run_options options;
        options.arguments = {"--help"};
        return run_plain(options).output;
    }();
    return text;
}

// The terminal exists before before_start runs, and the fork comes after it, so files keyed by the
// terminal's name are there when the program starts. The parent keeps the slave side open as well:
// the terminal does not hang up when the program ends, and its attributes can still be read.
pty_session::pty_session(const run_options& options) {
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    termios attributes{};
    // Left null, openpty keeps the attributes the system gives a new terminal.
    termios* initial = nullptr;
    if (options.attributes) {
        attributes = *options.attributes;
        initial = &attributes;
    }
    if (openpty(&master_fd_, &slave_fd_, nullptr, initial, &size) != 0) fail("openpty");
    if (options.before_start) {
        const char* name = ttyname(slave_fd_);
        if (!name) fail("ttyname");
        options.before_start(name);
    }
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) fail("pipe");
    std::vector<std::string> storage;
    auto argv = argument_vector(options, storage);
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        prepare_child(options);
        exec_child({.program = options.program.c_str(), .argv = argv.data(), .terminal_fd = slave_fd_,
                    .input_fd = input_of(options, nullptr, slave_fd_), .output_fd = slave_fd_,
                    .error_fd = error_pipe[1]},
                   [&] { occupy_descriptors(options); });
    }
    // While the parent held this writing end, the pipe could never reach end of file.
    close(error_pipe[1]);
    error_fd_ = error_pipe[0];
    // read_available reads until nothing is left, which would hang on a blocking descriptor. The
    // flag goes on the master and on the pipe's reading end, so the ends the program writes to are
    // not changed by it.
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    fcntl(error_fd_, F_SETFL, fcntl(error_fd_, F_GETFL) | O_NONBLOCK);
}

pty_session::~pty_session() {
    // After reaping, the system may give the pid to another process, so only a child not yet
    // waited for is killed.
    if (!exited_ && pid_ > 0) {
        kill_and_reap(pid_);
    }
    if (master_fd_ >= 0) close(master_fd_);
    if (slave_fd_ >= 0) close(slave_fd_);
    if (error_fd_ >= 0) close(error_fd_);
}

// A write may take only part of the bytes; the rest is tried again. While the terminal takes
// nothing, the output is read, since a program stuck on writing would not get round to its input.
// The five seconds cover the whole call but are looked at only when a write made no progress.
void pty_session::send(std::string_view bytes) {
    auto deadline = clock::now() + 5s;
    while (!bytes.empty()) {
        ssize_t n = write(master_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) fail("write to terminal");
        if (clock::now() > deadline) throw std::runtime_error("terminal does not take input");
        pump(10ms);
    }
}

// Waits up to `timeout` for output or standard error, reads what came.
// False when nothing came.
bool pty_session::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{master_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    // A hang-up sets revents without bringing bytes, so growth of the two buffers decides whether
    // anything came.
    std::size_t before = output_.size() + error_.size();
    if (fds[0].revents) read_available(master_fd_, output_);
    if (fds[1].revents) read_available(error_fd_, error_);
    if (output_.size() + error_.size() == before) {
        // Hung-up descriptors with nothing to read: do not spin.
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(10)));
        return false;
    }
    return true;
}

// Each round searches all of the output after `from`, so a needle that arrives split over two
// reads is found. `from` may lie beyond the present end; the search then waits until the output
// reaches it. The search comes before the deadline check, so a timeout of zero still looks at what
// was read earlier.
bool pty_session::wait_for(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from) {
    auto deadline = clock::now() + timeout;
    for (;;) {
        if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return true;
        auto now = clock::now();
        if (now >= deadline) return false;
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
}

void pty_session::send_in_two_pieces(std::string_view bytes) {
    // Two 2-byte characters make 4 bytes and a cut at 3, inside the second one. A single byte goes
    // whole in the first piece. `bytes` must not be empty: the cut would be 1, and substr throws
    // beyond the end.
    const std::size_t cut = bytes.size() / 2 + 1;
    send(bytes.substr(0, cut));
    // Without this pause the program could get both pieces in one read.
    drain_for(200ms);
    send(bytes.substr(cut));
}

// pump returns at the first bytes, so it is called again until the full duration has passed.
void pty_session::drain_for(std::chrono::milliseconds duration) {
    auto deadline = clock::now() + duration;
    for (auto now = clock::now(); now < deadline; now = clock::now())
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
}

// Looks for the end and reads output in turn, because a program blocked on a full terminal could
// not end. The result is kept, and later calls return it at once.
exit_result pty_session::wait_exit(std::chrono::milliseconds timeout) {
    if (exited_) return result_;
    auto deadline = clock::now() + timeout;
    for (;;) {
        int status;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            result_ = exit_result_of(status);
            // What it wrote last is still in the descriptors.
            read_available(master_fd_, output_);
            read_available(error_fd_, error_);
            return result_;
        }
        if (clock::now() >= deadline) {
            kill_and_reap(pid_);
            exited_ = true;
            // A default result means the deadline passed: exited is false and status is -1.
            result_ = exit_result{};
            return result_;
        }
        pump(20ms);
    }
}

// The filter works on a copy. error_ keeps the notice, so a line that has only partly arrived is
// judged again on the next call.
std::string pty_session::error_output() { return without_locale_notice(error_output_whole()); }

std::string pty_session::error_output_whole() {
    read_available(error_fd_, error_);
    return error_;
}

// Each slice includes its newline, so kept lines come through byte for byte; a last line without
// one runs to the end. "a\n", a notice line and "b" become "a\nb". Only a notice at the start of a
// line counts.
std::string without_locale_notice(const std::string& errors) {
    std::string kept;
    for (std::size_t at = 0; at < errors.size();) {
        std::size_t end = errors.find('\n', at);
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string_view line(errors.data() + at, end - at);
        if (line.rfind("ttyxlat: no installed locale has codeset ", 0) != 0 &&
            line.rfind("ttyxlat: no locale can have codeset ", 0) != 0)
            kept.append(line);
        at = end;
    }
    return kept;
}

termios pty_session::attributes() const {
    termios attributes{};
    if (tcgetattr(slave_fd_, &attributes) != 0) fail("tcgetattr");
    return attributes;
}

pid_t pty_session::foreground_group() const {
    // Asked through the master side: the test's process has the terminal
    // as no controlling terminal.
    pid_t group = -1;
    if (ioctl(master_fd_, TIOCGPGRP, &group) != 0) return -1;
    return group;
}

void pty_session::set_window_size(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    // Setting the size through the master signals the foreground group.
    if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

plain_result run_plain(const run_options& options, std::chrono::milliseconds timeout) {
    int out_pipe[2], error_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0) fail("pipe");
    std::vector<std::string> storage;
    auto argv = argument_vector(options, storage);
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        prepare_child(options);
        // No controlling terminal, like a job started from cron.
        exec_child({.program = options.program.c_str(), .argv = argv.data(), .terminal_fd = -1,
                    .input_fd = input_of(options, "/dev/null", -1), .output_fd = out_pipe[1],
                    .error_fd = error_pipe[1]},
                   [&] { occupy_descriptors(options); });
    }
    // Without closing its own writing ends the parent would never see end of file on the pipes.
    close(out_pipe[1]);
    close(error_pipe[1]);
    plain_result result;
    auto deadline = clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
    int open_count = 2;
    // Both pipes are read together, since a program blocked on a full error pipe would never
    // finish its output. A finished pipe gets descriptor -1, which poll skips.
    while (open_count > 0 && clock::now() < deadline) {
        if (poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[65536];
            // These descriptors block, so there is one read for each report from poll and no loop
            // until empty.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.output : result.error).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Only pipes still open at the deadline are left to close here.
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status;
    for (;;) {
        rusage usage{};
        // A program can close its output before it ends, so it is polled for under the same
        // deadline. wait4 also delivers the peak memory, which Linux counts in KiB.
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            result.exit = exit_result_of(status);
            result.exit.max_rss_kib = usage.ru_maxrss;
            break;
        }
        if (clock::now() >= deadline) {
            // The whole process group the child leads: a program it started
            // in a pipeline must not outlive the test.
            if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.exit = exit_result{};
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    return result;
}

temporary_directory::temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ttyxlat-test-XXXXXX").string();
    // mkdtemp creates the directory and writes the chosen name over the X's, so `pattern` then
    // holds the real path.
    if (!mkdtemp(pattern.data())) fail("mkdtemp");
    path_ = pattern;
}

temporary_directory::~temporary_directory() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

// Replaces a file of the same name. A directory named in `name` must already exist.
std::string temporary_directory::write_file(const std::string& name, std::string_view contents) const {
    std::string path = path_ + "/" + name;
    std::ofstream file(path, std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace ttyxlat::testing
