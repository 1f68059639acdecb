// Running a program on a pseudo-terminal that is not its controlling terminal: it has none.
#pragma once

#include "pty.hpp"

namespace quillmoor::testing {

/// A child in a session of its own without a controlling terminal, whose standard input and
/// output are the slave side of a pseudo-terminal (inherited, never made controlling) and whose
/// standard error goes to a pipe. Opening /dev/tty fails there, yet the terminal works.
class DetachedPtySession : public PtyChild {
public:
    /// Uses the binary, arguments, environment, size and umask given; its stdout/stdin
    /// paths are ignored.
    explicit DetachedPtySession(PtySpec how);

    /// Everything written to standard error so far.
    const std::string& errors() const { return errors_; }
};

}  // namespace quillmoor::testing
