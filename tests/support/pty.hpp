// Running a program on a fresh pseudo-terminal that is its controlling terminal.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::testing {

/// How to start a program on a pseudo-terminal.
struct PtySpec {
    std::string binary;                       ///< defaults to the quillmoor binary
    std::vector<std::string> args;
    std::map<std::string, std::string> env;   ///< the whole environment
    unsigned short rows = 24, cols = 80;
    std::optional<std::string> stdoutPath;    ///< standard output to this file instead of the terminal
    std::optional<std::string> stdinPath;     ///< standard input from this file instead of the terminal
    unsigned umask = 022;
};

/// A child process whose controlling terminal is the slave side of a pseudo-terminal; the test
/// holds the master side, sends keys into it and reads what the program writes.
class PtySession {
public:
    explicit PtySession(PtySpec launch);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    /// Sends bytes as if typed.
    void send(const std::string& bytes);
    /// Reads until `needle` appears in everything read so far (after `from`), or the time is up.
    bool waitFor(const std::string& needle, int timeoutMs = 5000, size_t from = 0);
    /// Reads whatever arrives within `ms` milliseconds.
    void drain(int ms);
    /// Everything the program wrote to the terminal so far.
    const std::string& output() const { return output_; }
    /// Waits for the program to end; its exit status, 128 + signal, or -1 on time-out (then killed).
    int wait(int timeoutMs = 10000);
    /// The terminal's current modes, read through the master side.
    termios modes() const;
    /// Changes the terminal size and signals the program (SIGWINCH).
    void resize(unsigned short rows, unsigned short cols);
    pid_t pid() const { return pid_; }
    int masterFd() const { return master_; }

private:
    void readAvailable(int timeoutMs);
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string output_;
};

/// True when two sets of terminal modes agree on flags and control characters.
bool sameModes(const termios& a, const termios& b);

}  // namespace quillmoor::testing
