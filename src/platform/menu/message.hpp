// The messages a menu model receives: keys, window sizes, quit, and the model's own.
#pragma once

#include <any>
#include <string>
#include <type_traits>
#include <utility>

namespace quillmoor::platform::menu {

/// A key press (or several keys that arrived in one read), by name: "enter", "ctrl+c", "j".
struct KeyMsg {
    std::string name;
};

/// The output terminal's size in columns and rows, sent at start and after every resize.
struct WindowSizeMsg {
    int width = 0;
    int height = 0;
};

/// Ends the run; the model never receives it.
struct QuitMsg {};

/// One message of any type; the model's own message types travel the same way as the
/// runtime's. Types must be copyable.
class Msg {
public:
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, Msg>) Msg(T value)
        : value_(std::move(value)) {}  // NOLINT: implicit on purpose, like a variant

    /// The message as a T, or nullptr when it is of another type.
    template <typename T>
    const T* as() const {
        return std::any_cast<T>(&value_);
    }

    /// True when the message is a T.
    template <typename T>
    bool is() const {
        return as<T>() != nullptr;
    }

private:
    std::any value_;
};

}  // namespace quillmoor::platform::menu
