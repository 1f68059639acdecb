// Running a program on a pseudo-terminal that is not its controlling terminal: it has none.
#include "detached_pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "process.hpp"

namespace quillmoor::testing {

namespace {

int openMaster(std::string& slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    slavePath = ptsname(master);
    return master;
}

}  // namespace

DetachedPtySession::DetachedPtySession(PtySpec how) {
    if (how.binary.empty()) how.binary = binaryPath();
    std::vector<std::string> argv{how.binary};
    argv.insert(argv.end(), how.args.begin(), how.args.end());
    std::vector<std::string> envp;
    for (auto& [k, v] : how.env) envp.push_back(k + "=" + v);
    std::vector<char*> cArgv, cEnvp;
    for (auto& s : argv) cArgv.push_back(s.data());
    cArgv.push_back(nullptr);
    for (auto& s : envp) cEnvp.push_back(s.data());
    cEnvp.push_back(nullptr);

    std::string slavePath;
    master_ = openMaster(slavePath);
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("open " + slavePath + " failed");
    winsize ws{};
    ws.ws_row = how.rows;
    ws.ws_col = how.cols;
    ioctl(slave, TIOCSWINSZ, &ws);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A session leader gets a controlling terminal only by opening one without O_NOCTTY
        // or by TIOCSCTTY; the inherited slave descriptor gives it none.
        setsid();
        ::umask(static_cast<mode_t>(how.umask));
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(errPipe[1], 2);
        execve(how.binary.c_str(), cArgv.data(), cEnvp.data());
        _exit(127);
    }
    ::close(slave);
    ::close(errPipe[1]);
    errPipe_ = errPipe[0];
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(errPipe_, F_SETFL, fcntl(errPipe_, F_GETFL) | O_NONBLOCK);
}

DetachedPtySession::~DetachedPtySession() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (errPipe_ >= 0) ::close(errPipe_);
}

void DetachedPtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            throw std::runtime_error("write to pty failed");
        }
        done += static_cast<size_t>(n);
    }
}

void DetachedPtySession::readAvailable(int timeoutMs) {
    pollfd p[2] = {{master_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    if (poll(p, 2, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
    while ((n = ::read(errPipe_, buf, sizeof buf)) > 0) errors_.append(buf, static_cast<size_t>(n));
}

bool DetachedPtySession::waitFor(const std::string& needle, int timeoutMs, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        readAvailable(static_cast<int>(std::min<long>(left, 50)));
    }
}

int DetachedPtySession::wait(int timeoutMs) {
    if (reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        readAvailable(10);
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            readAvailable(20);
            return status_;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
            status_ = -1;
            return -1;
        }
    }
}

termios DetachedPtySession::modes() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr on pty master failed");
    return t;
}

termios freshPtyModes() {
    std::string slavePath;
    int master = openMaster(slavePath);
    termios t{};
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || tcgetattr(slave, &t) != 0) throw std::runtime_error("tcgetattr on a fresh pty failed");
    ::close(slave);
    ::close(master);
    return t;
}

}  // namespace quillmoor::testing
