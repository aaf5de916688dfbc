// A stand-in for a job-control shell, so that tests can run the program as a
// job in the background of a terminal whose foreground belongs to someone
// else, as at an interactive shell's prompt.
//
//   ttyxlat_job_shell fg|bg ACKNOWLEDGEMENTS PROGRAM [ARGUMENT...]
//
// Run as the session leader of the test's terminal. Starts PROGRAM in a
// process group of its own, given the terminal (fg) or not (bg), and obeys
// two signals from the test:
//   SIGUSR1  bring the job to the foreground: give it the terminal and
//            continue it, as `fg` does; then write 'f';
//   SIGUSR2  take the terminal back and set the modes it had at the start,
//            as a shell does when its foreground job has stopped; then
//            write 'b'.
// The acknowledgements go to ACKNOWLEDGEMENTS, a named pipe the test reads,
// so the test knows when the terminal is as the shell left it.
// Exits with the job's status once it has ended (128 plus the signal when a
// signal ended it), after saying on standard error when the job left the
// terminal non-blocking for everyone who shares it. The test's own deadlines bound every wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

volatile sig_atomic_t bring_forward = 0;
volatile sig_atomic_t take_back = 0;

void on_bring_forward(int) { bring_forward = 1; }
void on_take_back(int) { take_back = 1; }

void set_action(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

}  // namespace

void acknowledge(int fd, char what) {
    ssize_t ignored = write(fd, &what, 1);
    (void)ignored;
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const bool foreground = std::strcmp(argv[1], "fg") == 0;
    // The test holds the reading end open, so this does not wait; the job
    // does not inherit it.
    const int acknowledgements = open(argv[2], O_WRONLY | O_CLOEXEC);
    if (acknowledgements < 0) return 2;
    // As shells do: a shell in the background of its own terminal may still
    // hand the terminal on.
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) set_action(sig, SIG_IGN);
    set_action(SIGUSR1, on_bring_forward);
    set_action(SIGUSR2, on_take_back);
    termios own_modes{};
    tcgetattr(0, &own_modes);

    const pid_t job = fork();
    if (job < 0) return 2;
    if (job == 0) {
        setpgid(0, 0);
        if (foreground) tcsetpgrp(0, getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGUSR1, SIGUSR2}) set_action(sig, SIG_DFL);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    // Both sides set the group, so neither depends on which runs first.
    setpgid(job, job);
    if (foreground) tcsetpgrp(0, job);

    for (;;) {
        if (bring_forward) {
            bring_forward = 0;
            tcsetpgrp(0, job);
            kill(-job, SIGCONT);
            acknowledge(acknowledgements, 'f');
        }
        if (take_back) {
            take_back = 0;
            tcsetpgrp(0, getpgrp());
            tcsetattr(0, TCSANOW, &own_modes);
            acknowledge(acknowledgements, 'b');
        }
        int status;
        if (waitpid(job, &status, WNOHANG) == job) {
            // As the next command at the prompt would find it.
            if (fcntl(0, F_GETFL) & O_NONBLOCK) {
                static const char complaint[] = "job shell: the terminal was left non-blocking\n";
                ssize_t ignored = write(2, complaint, sizeof complaint - 1);
                (void)ignored;
            }
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
