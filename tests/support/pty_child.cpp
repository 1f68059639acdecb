// A child process on a pseudo-terminal whose master side the test holds: keys in, output out.
#include "pty_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillmoor::testing {

// Holds the test's side of a running program: adopt takes over the descriptors and the pid, and
// must come before sending, reading or waiting. The waiting methods keep calling readAvailable, so
// the program is not left blocked on a full terminal while the test waits. Once wait has collected
// the child, reaped_ keeps the destructor from signalling a pid that may have been reused.
PtyChild::~PtyChild() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (errPipe_ >= 0) ::close(errPipe_);
}

void PtyChild::adopt(int master, pid_t pid, int errPipe) {
    master_ = master;
    pid_ = pid;
    errPipe_ = errPipe;
    // The read loops in readAvailable run until nothing is left, so on a blocking descriptor their
    // last read would hang.
    for (int fd : {master_, errPipe_})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void PtyChild::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // EAGAIN means the terminal takes no more input for now; after a short pause the rest
            // goes out from where the last write stopped.
            if (errno == EAGAIN || errno == EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            throw std::runtime_error("write to pty failed");
        }
        done += static_cast<size_t>(n);
    }
}

void PtyChild::readAvailable(int timeoutMs) {
    // poll passes over a negative descriptor, so a session without an error pipe reads one.
    pollfd p[2] = {{master_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    if (poll(p, 2, timeoutMs) <= 0) return;
    char buf[4096];
    // Both loops also stop on -1: EAGAIN when the data runs out, or EIO on Linux once the slave
    // side is closed.
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
    if (errPipe_ >= 0)
        while ((n = ::read(errPipe_, buf, sizeof buf)) > 0) errors_.append(buf, static_cast<size_t>(n));
}

bool PtyChild::waitFor(const std::string& needle, int timeoutMs, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        // With 120 ms left and a silent program, the polls last about 50, 50 and 20 ms.
        readAvailable(static_cast<int>(std::min<long>(left, 50)));
    }
}

void PtyChild::drain(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) readAvailable(10);
}

int PtyChild::wait(int timeoutMs) {
    if (reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        readAvailable(10);
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            // Picks up what the program wrote between the read above and its exit.
            readAvailable(20);
            return status_;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
            // A time-out gives -1 rather than 137, and later calls return the same -1.
            status_ = -1;
            return -1;
        }
    }
}

termios PtyChild::modes() const {
    termios t{};
    // On Linux the master answers with the modes set on the slave side.
    if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr on pty master failed");
    return t;
}

}  // namespace quillmoor::testing
