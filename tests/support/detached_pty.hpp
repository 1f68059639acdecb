// Running a program on a pseudo-terminal that is not its controlling terminal: it has none.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

#include "pty.hpp"

namespace quillmoor::testing {

/// A child in a session of its own without a controlling terminal, whose standard input and
/// output are the slave side of a pseudo-terminal (inherited, never made controlling) and whose
/// standard error goes to a pipe. Opening /dev/tty fails there, yet the terminal works.
class DetachedPtySession {
public:
    /// Uses the binary, arguments, environment, size and umask given; its stdout/stdin
    /// paths are ignored.
    explicit DetachedPtySession(PtySpec how);
    ~DetachedPtySession();
    DetachedPtySession(const DetachedPtySession&) = delete;
    DetachedPtySession& operator=(const DetachedPtySession&) = delete;

    /// Sends bytes as if typed.
    void send(const std::string& bytes);
    /// Reads until `needle` appears in the terminal output (after `from`), or the time is up.
    bool waitFor(const std::string& needle, int timeoutMs = 5000, size_t from = 0);
    /// Waits for the program to end; its exit status, 128 + signal, or -1 on time-out (then killed).
    int wait(int timeoutMs = 10000);
    /// Everything written to the terminal so far.
    const std::string& output() const { return output_; }
    /// Everything written to standard error so far.
    const std::string& errors() const { return errors_; }
    /// The terminal's current modes.
    termios modes() const;

private:
    void readAvailable(int timeoutMs);
    int master_ = -1;
    int errPipe_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string output_;
    std::string errors_;
};

/// The modes a freshly made pseudo-terminal starts with.
termios freshPtyModes();

}  // namespace quillmoor::testing
