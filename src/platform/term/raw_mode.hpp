// Raw terminal mode with a hidden cursor, held by a guard that gives both back.
#pragma once

#include <termios.h>

#include <initializer_list>
#include <memory>

#include "platform/sys/result.hpp"
#include "platform/term/fatal_signals.hpp"

namespace quillmoor::platform::term {

/// The first descriptor among `candidates` that is a terminal, or -1.
int firstTerminal(std::initializer_list<int> candidates);

/// Holds a terminal in raw mode (bytes as typed, no echo, no line editing, no signal keys, no
/// flow control; output processing left on) and the cursor hidden on an output. `restore` (also
/// run by the destructor, and by a fatal signal while held) shows the cursor and puts the saved
/// mode back; it does its work once however often it is called.
class RawModeGuard {
public:
    /// Switches the first terminal among standard error, standard output and standard input
    /// (or among `candidates`) to raw mode, then writes ESC[?25l to `outputFd`. When no
    /// candidate is a terminal or its mode cannot be set, nothing is changed or written.
    static sys::Result<std::unique_ptr<RawModeGuard>> acquire(int outputFd,
                                                              std::initializer_list<int> candidates = {2, 1,
                                                                                                       0});

    ~RawModeGuard();
    RawModeGuard(const RawModeGuard&) = delete;
    RawModeGuard& operator=(const RawModeGuard&) = delete;

    /// Writes ESC[?25h to the output and restores the terminal's previous mode.
    void restore();

    /// The descriptor whose mode was changed.
    int terminalFd() const { return terminalFd_; }

private:
    RawModeGuard(int terminalFd, int outputFd, const termios& saved,
                 std::unique_ptr<FatalSignalGuard> signals);
    int terminalFd_;
    int outputFd_;
    termios saved_;
    std::unique_ptr<FatalSignalGuard> signals_;
    bool restored_ = false;
};

/// The raw form of `mode`, as the guard sets it.
termios rawModeOf(termios mode);

}  // namespace quillmoor::platform::term
