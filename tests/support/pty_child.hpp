// A child process on a pseudo-terminal whose master side the test holds: keys in, output out.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

#include "exec_args.hpp"

namespace quillmoor::testing {

/// What every pseudo-terminal session shares once its child runs: typing into the master side,
/// reading what arrives there (and on an optional error pipe), waiting for the child's end.
/// A child still running when the object goes is killed.
class PtyChild {
public:
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    /// Sends bytes as if typed.
    void send(const std::string& bytes);
    /// Reads until `needle` appears in the terminal output (after `from`), or the time is up.
    bool waitFor(const std::string& needle, int timeoutMs = 5000, size_t from = 0);
    /// Reads whatever arrives within `ms` milliseconds.
    void drain(int ms);
    /// Waits for the program to end; its exit status, 128 + signal, or -1 on time-out (then killed).
    int wait(int timeoutMs = 10000);
    /// Everything written to the terminal so far.
    const std::string& output() const { return output_; }
    /// The terminal's current modes, read through the master side.
    termios modes() const;

protected:
    PtyChild() = default;
    ~PtyChild();
    /// Takes over the master side, the child and, when there is one, the read end of the pipe
    /// its standard error goes to; both are made non-blocking.
    void adopt(int master, pid_t pid, int errPipe = -1);

    int master_ = -1;
    int errPipe_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string output_;
    std::string errors_;

private:
    void readAvailable(int timeoutMs);
};

}  // namespace quillmoor::testing
