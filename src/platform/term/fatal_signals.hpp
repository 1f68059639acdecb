// Giving held terminals back when a signal ends the process, from async-signal-safe code only.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::term {

/// The signals that end the process after every held terminal has been given back: every signal
/// whose default action ends the process and that can be caught (SIGKILL cannot), real-time
/// signals included.
std::span<const int> fatalSignals();

/// The fatal signals that come from outside (SIGHUP, SIGINT, SIGTERM, SIGUSR1, timers, real-time
/// signals...): those that may be held back for a moment. The ones a thread's own action raises
/// (crashes, SIGPIPE, SIGXFSZ, SIGSYS, SIGTRAP) never are.
std::span<const int> endingSignals();

/// Most terminals held at once, and the longest byte string a restorer may write.
inline constexpr std::size_t maxRestorers = 8;
inline constexpr std::size_t maxRestoreBytes = 256;

/// What gives one terminal back: `bytes` written to `outputFd` first, then `mode` put back on
/// `terminalFd` (either descriptor may be -1 to skip that step).
struct Restorer {
    int outputFd = -1;
    std::string_view bytes;
    int terminalFd = -1;
    termios mode{};
};

/// The handling of some signals as it was when this was made; `putBack` (also run by the
/// destructor) sets it again, once.
class SavedDispositions {
public:
    /// Records how each of `signals` (at most 64) is handled now.
    explicit SavedDispositions(std::span<const int> signals);
    ~SavedDispositions();
    SavedDispositions(const SavedDispositions&) = delete;
    SavedDispositions& operator=(const SavedDispositions&) = delete;

    /// True when `sig` is among the recorded signals and was ignored.
    bool ignored(int sig) const;
    /// Sets every recorded handling again. Later calls do nothing.
    void putBack();

private:
    static constexpr std::size_t capacity = 64;
    std::size_t count_ = 0;
    std::array<int, capacity> signals_{};
    std::array<struct sigaction, capacity> actions_{};
    bool putBack_ = false;
};

/// Keeps one terminal restorable while a screen holds it. While armed, a fatal signal runs every
/// armed restorer of the process, newest first, each at most once, then gives the signal its
/// default action and raises it again, so that the process ends by that signal. A signal that
/// was ignored when the guard was made stays ignored.
class FatalSignalGuard {
public:
    /// Records how the fatal signals are handled now, which `release` puts back. Make it before
    /// anything else (a terminal library) installs handlers of its own.
    FatalSignalGuard();
    ~FatalSignalGuard();
    FatalSignalGuard(const FatalSignalGuard&) = delete;
    FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

    /// Copies the restorer into the process's registry and installs the handlers, replacing any
    /// installed since the guard was made. Fails, changing nothing, when the guard is armed
    /// already, the registry is full or the bytes are longer than `maxRestoreBytes`.
    sys::Result<std::monostate> arm(const Restorer& restorer);

    /// Removes the restorer, so that later signals no longer write its bytes, and puts back the
    /// handling recorded when the guard was made. Later calls do nothing.
    void release();

    /// True between a successful `arm` and the `release`.
    bool armed() const { return slot_ >= 0; }

private:
    SavedDispositions saved_;
    int slot_ = -1;
    bool released_ = false;
};

/// Holds the requests to end back in the calling thread while alive, so that a screen can be
/// set up and its guard armed without a signal slipping in between; whatever arrived meanwhile
/// is delivered when it goes.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace quillmoor::platform::term
