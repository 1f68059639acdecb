// Running a program on a pseudo-terminal that is not its controlling terminal: it has none.
#include "detached_pty.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "process.hpp"

namespace quillmoor::testing {

DetachedPtySession::DetachedPtySession(PtySpec how) {
    if (how.binary.empty()) how.binary = binaryPath();
    ExecArgs exec(how.binary, how.args, how.env);

    std::string slavePath;
    const int master = openPtyMaster(slavePath);
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        throw std::runtime_error("open " + slavePath + " failed");
    }
    winsize ws{};
    ws.ws_row = how.rows;
    ws.ws_col = how.cols;
    ioctl(slave, TIOCSWINSZ, &ws);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A session leader gets a controlling terminal only by opening one without O_NOCTTY
        // or by TIOCSCTTY; the inherited slave descriptor gives it none.
        setsid();
        ::umask(static_cast<mode_t>(how.umask));
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(errPipe[1], 2);
        execve(how.binary.c_str(), exec.argv(), exec.envp());
        _exit(127);
    }
    ::close(slave);
    ::close(errPipe[1]);
    adopt(master, pid, errPipe[0]);
}

}  // namespace quillmoor::testing
