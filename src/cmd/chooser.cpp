// The host chooser: the countdown menu over the saved profile names.
#include "cmd/chooser.hpp"

#include "platform/menu/program.hpp"

#include <chrono>

namespace quillmoor::cmd {

namespace color = platform::color;
namespace menu = platform::menu;

namespace {

// Set once at start-up, read afterwards; before set-up they style nothing.
struct Styles {
    color::Capability term = color::Capability::NoColor;
    FgStyle subtle = [](std::string_view s) { return std::string(s); };
    std::string dot = " \u2022 ";
};

Styles& styles() {
    static Styles s;
    return s;
}

bool isKey(const menu::Msg& msg, std::initializer_list<std::string_view> names) {
    const auto* key = msg.as<menu::KeyMsg>();
    if (!key) return false;
    for (auto name : names)
        if (key->name == name) return true;
    return false;
}

}  // namespace

color::Capability term() { return styles().term; }
const FgStyle& subtle() { return styles().subtle; }
const std::string& dot() { return styles().dot; }

void setupChooserStyles(color::Capability capability) {
    styles().term = capability;
    styles().subtle = makeFgStyle("241");
    styles().dot = colorFg(" \u2022 ", "236");
}

void setupChooserStyles() { setupChooserStyles(color::stdoutCapability()); }

std::string colorFg(std::string_view val, std::string_view colour) {
    return color::applyCode(color::foregroundCode(term(), colour), val);
}

FgStyle makeFgStyle(std::string_view colour) {
    return [code = color::foregroundCode(term(), colour)](std::string_view s) { return color::applyCode(code, s); };
}

menu::Cmd tick() {
    return menu::Cmd::timer(std::chrono::seconds(1), [] { return menu::Msg(tickMsg{}); });
}

menu::Cmd Init(const host&) { return tick(); }

std::pair<host, menu::Cmd> Update(const host& m, const menu::Msg& msg) {
    if (isKey(msg, {"q", "esc", "ctrl+c"})) {
        host next = m;
        next.Quitting = true;
        return {std::move(next), menu::Cmd::quit()};
    }
    return choicesUpdate(msg, m);
}

std::pair<host, menu::Cmd> choicesUpdate(const menu::Msg& msg, const host& m) {
    host next = m;
    const auto count = static_cast<std::int64_t>(m.choices.size());
    if (isKey(msg, {"j", "down"})) {
        if (next.choice + 1 < count) ++next.choice;
        return {std::move(next), {}};
    }
    if (isKey(msg, {"k", "up"})) {
        if (next.choice > 0) --next.choice;
        return {std::move(next), {}};
    }
    if (isKey(msg, {"l", "enter"})) {
        if (count == 0) return {std::move(next), {}};
        // A second choice finds the slot full and is dropped; the first name stands.
        // at(): a cursor outside the list is a caller bug; the runtime catches it, never UB.
        next.File.put(m.choices.at(static_cast<std::size_t>(m.choice)));
        return {std::move(next), menu::Cmd::quit()};
    }
    if (msg.is<tickMsg>()) {
        if (next.tic > 0) {
            --next.tic;
            return {std::move(next), tick()};
        }
        next.Quitting = true;
        return {std::move(next), menu::Cmd::quit()};
    }
    return {std::move(next), {}};
}

std::string checkbox(const std::string& label, bool checked) {
    if (checked) return colorFg("[x] " + label, "212");
    return "[ ] " + label;
}

std::string choicesView(const host& m) {
    // Built by concatenation, so a "%" in a title or a name is just a character.
    std::string list;
    for (std::size_t i = 0; i < m.choices.size(); ++i) {
        list += '\n';
        list += checkbox(m.choices[i], static_cast<std::int64_t>(i) == m.choice);
    }
    const FgStyle& hint = subtle();
    std::string out;
    out.reserve(m.t.size() + list.size() + 160);
    out += m.t;
    out += "\n\n";
    out += list;
    out += "\n\n";
    out += "menu exits in ";
    out += colorFg(std::to_string(m.tic), "79");
    out += " seconds\n\n";
    out += hint("j/k, up/down: select");
    out += dot();
    out += hint("enter: choose");
    out += dot();
    out += hint("q, esc: quit");
    return out;
}

std::string View(const host& m) {
    if (m.Quitting) return "leaving program...";
    return choicesView(m);
}

platform::sys::Result<menu::Outcome> runChooser(host model) {
    return menu::run(menu::programOf(std::move(model)), {.outputFd = 1, .catchPanics = true});
}

}  // namespace quillmoor::cmd
