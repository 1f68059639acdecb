// Commands a model hands back to the runtime: nothing, quit, or a one-shot timer.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "platform/menu/message.hpp"

namespace quillmoor::platform::menu {

/// What the runtime should start after an update. Default-constructed, it is no command.
class Cmd {
public:
    using Maker = std::function<Msg()>;

    Cmd() = default;

    /// Yields the quit message, which ends the run.
    static Cmd quit() { return Cmd(Kind::Quit, {}, {}); }

    /// Waits `interval` once, then yields the message `make` produces; it does not repeat.
    static Cmd timer(std::chrono::nanoseconds interval, Maker make) {
        return Cmd(Kind::Timer, interval, std::move(make));
    }

    bool isNone() const { return kind_ == Kind::None; }
    bool isQuit() const { return kind_ == Kind::Quit; }
    bool isTimer() const { return kind_ == Kind::Timer; }
    explicit operator bool() const { return !isNone(); }

    /// The timer's interval (zero for other commands).
    std::chrono::nanoseconds interval() const { return interval_; }
    /// The timer's message; only valid for a timer.
    Msg make() const { return make_(); }

private:
    enum class Kind { None, Quit, Timer };
    Cmd(Kind kind, std::chrono::nanoseconds interval, Maker make)
        : kind_(kind), interval_(interval), make_(std::move(make)) {}

    Kind kind_ = Kind::None;
    std::chrono::nanoseconds interval_{0};
    Maker make_;
};

}  // namespace quillmoor::platform::menu
