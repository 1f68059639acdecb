// Running a program on a fresh pseudo-terminal that is its controlling terminal.
#include "pty.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace quillmoor::testing {

PtySession::PtySession(PtySpec launch) {
    if (launch.binary.empty()) launch.binary = binaryPath();
    std::vector<std::string> argv{launch.binary};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envp;
    for (auto& [k, v] : launch.env) envp.push_back(k + "=" + v);
    std::vector<char*> cArgv, cEnvp;
    for (auto& s : argv) cArgv.push_back(s.data());
    cArgv.push_back(nullptr);
    for (auto& s : envp) cEnvp.push_back(s.data());
    cEnvp.push_back(nullptr);

    winsize ws{};
    ws.ws_row = launch.rows;
    ws.ws_col = launch.cols;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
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
        execve(launch.binary.c_str(), cArgv.data(), cEnvp.data());
        _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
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

void PtySession::readAvailable(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    while (true) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        output_.append(buf, static_cast<size_t>(n));
    }
}

bool PtySession::waitFor(const std::string& needle, int timeoutMs, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        readAvailable(static_cast<int>(std::min<long>(left, 50)));
    }
}

void PtySession::drain(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) readAvailable(10);
}

int PtySession::wait(int timeoutMs) {
    if (reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        readAvailable(10);
        int wstatus = 0;
        pid_t r = waitpid(pid_, &wstatus, WNOHANG);
        if (r == pid_) {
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

termios PtySession::modes() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr on pty master failed");
    return t;
}

void PtySession::resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
    if (!reaped_) kill(pid_, SIGWINCH);
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace quillmoor::testing
