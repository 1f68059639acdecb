// Running a program on a fresh pseudo-terminal that is its controlling terminal.
#include "pty.hpp"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "process.hpp"

namespace quillmoor::testing {

// Starts a program through forkpty, which makes the new terminal the child's controlling terminal
// and its three standard streams, already at the wanted size. The child sets its umask first, so
// that it also applies to a newly created output file, and then puts any redirections over
// descriptors 1 and 0. Status 126 means a redirection could not be opened, 127 that execve failed.
// The parent passes the master and pid to adopt.
PtySession::PtySession(PtySpec launch) {
    if (launch.binary.empty()) launch.binary = binaryPath();
    ExecArgs exec(launch.binary, launch.args, launch.env);

    winsize ws{};
    ws.ws_row = launch.rows;
    ws.ws_col = launch.cols;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        ::umask(static_cast<mode_t>(launch.umask));
        if (launch.stdoutPath) {
            int fd = open(launch.stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
            close(fd);
        }
        if (launch.stdinPath) {
            int fd = open(launch.stdinPath->c_str(), O_RDONLY);
            if (fd < 0) _exit(126);
            dup2(fd, 0);
            close(fd);
        }
        execve(launch.binary.c_str(), exec.argv(), exec.envp());
        _exit(127);
    }
    adopt(master, pid);
}

void PtySession::resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
    // Once reaped, the pid may belong to another process, so no signal is sent.
    if (!reaped_) kill(pid_, SIGWINCH);
}

}  // namespace quillmoor::testing
