#include "pty/shell_child.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "diagnostics/messages.h"

namespace ttyxlat {

std::array<const char*, 4> shell_argument_vector(const char* shell) {
    if (std::strcmp(shell, "/bin/sh") == 0) return {"sh", nullptr, nullptr, nullptr};
    return {"sh", "-c", shell, nullptr};
}

std::vector<const char*> shell_command_vector(const char* shell, char* const* command) {
    std::vector<const char*> vector;
    if (command) {
        // "$@" expands to the operands exactly as given; "sh" is $0.
        vector = {"sh", "-c", "exec \"$@\"", "sh"};
        for (char* const* operand = command; *operand; ++operand) vector.push_back(*operand);
    } else {
        for (const char* argument : shell_argument_vector(shell)) {
            if (!argument) break;
            vector.push_back(argument);
        }
    }
    vector.push_back(nullptr);
    return vector;
}

bool spawn_shell(const char* shell, char* const* command, terminal_session& session) {
    shell_terminal& pty = session.shell;
    // Built before the fork: the child only execs.
    const std::vector<const char*> arguments = shell_command_vector(shell, command);
    const char* name_for_errors = command ? command[0] : shell;
    // Until exec the child would run our handlers: a hang-up sent to it then
    // would print our signal message and be lost. Signals wait while the
    // child puts the default actions back.
    sigset_t every_signal, previous_mask;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, &previous_mask);
    pid_t pid = fork();
    // Known before SIGCHLD can arrive, so a shell that ends at once still
    // has its status recorded, and the handler knows it is the shell.
    if (pid > 0) pty.child_pid = pid;
    if (pid != 0) sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    if (pid < 0) {
        warn_error(errno, "fork");
        return false;
    }
    if (pid == 0) {
        // The child's standard error is the shell's side, which processes
        // its output as the user's terminal did.
        note_terminal_raw(false);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);  // fails harmlessly for some
        sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
        close(pty.master_fd);
        setsid();
        // The pseudo-terminal becomes the shell's controlling terminal, so
        // Ctrl-C, job control and programs that open /dev/tty work.
        ioctl(pty.slave_fd, TIOCSCTTY, 0);
        dup2(pty.slave_fd, 0);
        dup2(pty.slave_fd, 1);
        dup2(pty.slave_fd, 2);
        if (pty.slave_fd > 2) close(pty.slave_fd);
        execvp("/bin/sh", const_cast<char* const*>(arguments.data()));
        warn_error(errno, "%s", name_for_errors);
        // _exit: the parent's buffered output must not be written twice.
        _exit(1);
    }
    close(pty.slave_fd);
    pty.slave_fd = -1;
    return true;
}

void hang_up_shell(terminal_session& session) {
    shell_terminal& pty = session.shell;
    // A reaped pid may already belong to another process: never signal it.
    // With SIGCHLD held the handler cannot reap the shell between the test
    // and the kill, and an unreaped shell keeps its pid.
    sigset_t child_signal, previous_mask;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, &previous_mask);
    if (!session.signals.child_exited && pty.child_pid > 0) kill(pty.child_pid, SIGHUP);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    // Forgotten before it is closed: a window change arriving meanwhile then
    // finds no master side and does nothing.
    int master_fd = pty.master_fd;
    pty.master_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    close(master_fd);
}

bool shell_side_attributes(int master_fd, termios& attributes) {
    return tcgetattr(master_fd, &attributes) == 0;
}

bool shell_side_echoes(int master_fd) {
    termios attributes;
    return shell_side_attributes(master_fd, attributes) && (attributes.c_lflag & ECHO) != 0;
}

}  // namespace ttyxlat
