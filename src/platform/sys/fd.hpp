// Owning a file descriptor: closed once, on every way out; pipes and their wake-up bytes.
#pragma once

#include <utility>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::sys {

/// Owns one file descriptor (or none, -1) and closes it when it goes. Move-only.
class Fd {
public:
    Fd() = default;
    /// Takes ownership of `fd`; a negative value owns nothing.
    explicit Fd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    /// The descriptor, -1 when none is owned.
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    /// Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    /// Closes the descriptor owned (if any) and takes `fd` instead.
    void reset(int fd = -1) noexcept;
    /// Closes now and says how that went: 0, or the error number. Where data was written, a
    /// failed close can be the first news of a failed write.
    int close() noexcept;

private:
    int fd_ = -1;
};

/// Both ends of a pipe.
struct Pipe {
    Fd read;
    Fd write;
};

/// A pipe made with pipe2(2) and these flags (O_CLOEXEC is always added); the error reads
/// "pipe: " and the system's description.
Result<Pipe> makePipe(int flags = 0);

/// Writes one byte on the write end of a non-blocking pipe to wake whoever polls the read end.
/// A full pipe already holds a wake-up, so a byte that does not fit loses nothing.
void sendWakeUp(int fd) noexcept;

/// Reads every byte waiting on the read end of a non-blocking pipe, so that it polls quiet
/// until the next wake-up.
void drainWakeUps(int fd) noexcept;

}  // namespace quillmoor::platform::sys
