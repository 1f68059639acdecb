// Running a program on a fresh pseudo-terminal that is its controlling terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pty_child.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::testing {

/// How to start a program on a pseudo-terminal.
struct PtySpec {
    std::string binary;  ///< defaults to the quillmoor binary
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  ///< the whole environment
    unsigned short rows = 24, cols = 80;
    std::optional<std::string> stdoutPath;  ///< standard output to this file instead of the terminal
    std::optional<std::string> stdinPath;   ///< standard input from this file instead of the terminal
    unsigned umask = 022;
};

/// A child process whose controlling terminal is the slave side of a pseudo-terminal; the test
/// holds the master side, sends keys into it and reads what the program writes.
class PtySession : public PtyChild {
public:
    explicit PtySession(PtySpec launch);

    /// Changes the terminal size and signals the program (SIGWINCH).
    void resize(unsigned short rows, unsigned short cols);
    pid_t pid() const { return pid_; }
    int masterFd() const { return master_; }
};

}  // namespace quillmoor::testing
