// Catching what code in this process writes on its own descriptors (standard output, error).
#include "captured_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quillmoor::testing {

namespace {

// A file with no name, so nothing is left behind whatever happens to the test.
int anonymousFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-capture-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkostemp failed");
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

FdRedirect::FdRedirect(int target, int replacement) : target_(target), saved_(::dup(target)) {
    std::fflush(nullptr);
    ::dup2(replacement, target_);
}

void FdRedirect::restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, target_);
    ::close(saved_);
    saved_ = -1;
}

CapturedFd::CapturedFd(int fd) : file_(anonymousFile()), redirect_(fd, file_) {}

CapturedFd::~CapturedFd() {
    redirect_.restore();
    ::close(file_);
}

std::string CapturedFd::text() {
    redirect_.restore();
    std::string out;
    char buf[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = ::pread(file_, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

CapturedOutput captureOutput(const std::function<void()>& body) {
    CapturedFd out(STDOUT_FILENO), err(STDERR_FILENO);
    body();
    CapturedOutput o;
    o.out = out.text();
    o.err = err.text();
    return o;
}

}  // namespace quillmoor::testing
