// Catching what code in this process writes on its own descriptors (standard output, error).
#pragma once

#include <functional>
#include <string>

namespace quillmoor::testing {

/// Points a descriptor of this process at another open descriptor until restored; the standard
/// C streams are flushed both ways so buffered text lands where it was written.
class FdRedirect {
public:
    FdRedirect(int target, int replacement);
    ~FdRedirect() { restore(); }
    FdRedirect(const FdRedirect&) = delete;
    FdRedirect& operator=(const FdRedirect&) = delete;
    /// Points the descriptor back where it was; later calls do nothing.
    void restore();

private:
    int target_;
    int saved_;
};

/// Sends a descriptor into an anonymous temporary file while it lives.
class CapturedFd {
public:
    explicit CapturedFd(int fd);
    ~CapturedFd();
    CapturedFd(const CapturedFd&) = delete;
    CapturedFd& operator=(const CapturedFd&) = delete;
    /// Puts the descriptor back (once) and gives everything written to it.
    std::string text();

private:
    int file_;
    FdRedirect redirect_;
};

/// What a block wrote on standard output and standard error.
struct CapturedOutput {
    std::string out;
    std::string err;
};

/// Runs `body` with standard output and standard error captured.
CapturedOutput captureOutput(const std::function<void()>& body);

}  // namespace quillmoor::testing
