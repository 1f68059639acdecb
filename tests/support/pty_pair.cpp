// A pseudo-terminal held by the test itself, and a pipe standing in for an output stream.
#include "pty_pair.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "terminal_modes.hpp"

namespace quillmoor::testing {

// Makes both ends of a pseudo-terminal, and separately a pipe, so that a test can read back what
// code under test writes. The master is opened first because that gives the slave's path; size and
// modes then go through the slave descriptor. The readers collect bytes from a non-blocking
// descriptor until it has no more to give.
PtyPair::PtyPair(unsigned short rows, unsigned short cols) {
    master_ = openPtyMaster(path_);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        ::close(master_);
        throw std::runtime_error("cannot open " + path_);
    }
    if (rows != 0 || cols != 0) {
        winsize ws{};
        ws.ws_row = rows;
        ws.ws_col = cols;
        ioctl(slave_, TIOCSWINSZ, &ws);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    ::close(slave_);
    ::close(master_);
}

termios PtyPair::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

void PtyPair::setModes(const termios& modes) const { tcsetattr(slave_, TCSANOW, &modes); }

std::string PtyPair::take(int quietMs) {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    // The wait starts afresh with each poll, so quietMs limits the silence between chunks, not the
    // total time.
    while (poll(&p, 1, quietMs) > 0) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string PtyPair::takeLines(int lines, int quietMs) {
    std::string got;
    pollfd p{master_, POLLIN, 0};
    // A chunk is appended whole, so the result can hold more than `lines` line feeds, and text
    // after the last one.
    while (std::count(got.begin(), got.end(), '\n') < lines && poll(&p, 1, quietMs) > 0 &&
           (p.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

OutputPipe::OutputPipe() {
    int p[2];
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_ = p[0];
    write_ = p[1];
}

OutputPipe::~OutputPipe() {
    ::close(read_);
    ::close(write_);
}

// With nothing written, the non-blocking read fails instead of waiting, and the result is empty.
std::string OutputPipe::take() const {
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = ::read(read_, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

}  // namespace quillmoor::testing
