// A menu model as the runtime sees it: start, update on a message, and view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/menu/command.hpp"
#include "platform/menu/message.hpp"

namespace quillmoor::platform::menu {

/// The three operations of a model; the runtime calls them one at a time from its loop.
/// The closures hold the model's current value.
struct Program {
    std::function<Cmd()> init;
    std::function<Cmd(const Msg&)> update;
    std::function<std::string()> view;
};

/// Wraps a value-type model whose free functions `Init(m)`, `Update(m, msg)` (returning the new
/// model and a command) and `View(m)` are found by argument-dependent lookup. The program keeps
/// the current value.
template <typename Model>
Program programOf(Model initial) {
    auto state = std::make_shared<Model>(std::move(initial));
    Program p;
    p.init = [state] { return Init(*state); };
    p.update = [state](const Msg& msg) {
        auto [next, cmd] = Update(*state, msg);
        *state = std::move(next);
        return cmd;
    };
    p.view = [state] { return View(*state); };
    return p;
}

}  // namespace quillmoor::platform::menu
