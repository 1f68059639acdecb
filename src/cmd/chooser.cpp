// The host chooser: the countdown menu over the saved profile names.
#include "cmd/chooser.hpp"

#include "platform/menu/cells.hpp"
#include "platform/menu/program.hpp"

#include <algorithm>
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

std::string countdownLine(const host& m) {
    return "menu exits in " + colorFg(std::to_string(m.tic), "79") + " seconds";
}

std::string hintsLine() {
    const FgStyle& hint = subtle();
    std::string out;
    out += hint("j/k, up/down: select");
    out += dot();
    out += hint("enter: choose");
    out += dot();
    out += hint("q, esc: quit");
    return out;
}

// The whole text, every name on its own row.
std::string fullView(const host& m) {
    // Built by concatenation, so a "%" in a title or a name is just a character.
    std::string list;
    for (std::size_t i = 0; i < m.choices.size(); ++i) {
        list += '\n';
        list += checkbox(rowText(m, i), static_cast<std::int64_t>(i) == m.choice);
    }
    std::string out;
    out.reserve(m.t.size() + list.size() + 160);
    out += m.t;
    out += "\n\n";
    out += list;
    out += "\n\n";
    out += countdownLine(m);
    out += "\n\n";
    out += hintsLine();
    return out;
}

// True when the whole text fits the terminal's rows, or the size is not known yet.
bool fitsWhole(const host& m) {
    if (m.width <= 0 || m.height <= 0) return true;
    const auto rows = static_cast<std::size_t>(m.height);
    // Title, two blank lines, the names, blank, countdown, blank, hints: one row each at least.
    if (m.choices.size() + 7 > rows) return false;
    return menu::textRows(fullView(m), m.width) <= rows;
}

// Sizes the window for `chrome` rows of everything else; false when not even one name (with
// the two marker lines) has room. With `bare`, a window without marker lines will do, and when
// `forced` the window takes what rows there are.
bool placeWindow(ChooserLayout& layout, const host& m, std::size_t chrome, bool bare, bool forced) {
    const std::size_t count = m.choices.size();
    const auto rows = static_cast<std::size_t>(m.height);
    const std::size_t room = rows > chrome ? rows - chrome : 0;
    if (rows >= chrome && room >= count) {
        layout.shown = count;
        layout.markers = false;
        return true;
    }
    if (room >= 3) {
        layout.shown = room - 2;
        layout.markers = true;
        return true;
    }
    if (!forced && !(bare && room >= 1)) return false;
    layout.shown = std::max<std::size_t>(1, room);
    layout.markers = false;
    return true;
}

std::string marker(std::string_view arrow, std::size_t hidden) {
    if (hidden == 0) return "";
    return std::string(arrow) + " " + std::to_string(hidden) + " more";
}

// The open menu when the whole text is taller than the terminal.
std::string windowedView(const host& m, const ChooserLayout& layout) {
    const auto width = static_cast<std::size_t>(m.width);
    auto fit = [&](const std::string& line) { return layout.cut ? menu::cutToCells(line, width) : line; };
    std::vector<std::string> lines;
    if (layout.title) lines.push_back(fit(m.t));
    if (layout.spaced) lines.insert(lines.end(), 2, "");
    const std::size_t count = m.choices.size();
    const auto top = static_cast<std::size_t>(layout.top);
    const std::size_t end = std::min(count, top + layout.shown);
    if (layout.markers) lines.push_back(menu::cutToCells(marker("\u2191", top), width));
    for (std::size_t i = top; i < end; ++i)
        lines.push_back(menu::cutToCells(checkbox(rowText(m, i), static_cast<std::int64_t>(i) == m.choice), width));
    if (layout.markers) lines.push_back(menu::cutToCells(marker("\u2193", count - end), width));
    if (layout.spaced) lines.emplace_back();
    if (layout.countdown) lines.push_back(fit(countdownLine(m)));
    if (layout.spaced) lines.emplace_back();
    if (layout.hints) lines.push_back(fit(hintsLine()));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::int64_t windowTop(std::int64_t top, std::int64_t choice, std::size_t shown, std::size_t count) {
    if (shown == 0 || count <= shown) return 0;
    const auto last = static_cast<std::int64_t>(count - shown);
    top = std::clamp<std::int64_t>(top, 0, last);
    if (choice < top) top = choice;
    if (choice >= top + static_cast<std::int64_t>(shown)) top = choice - static_cast<std::int64_t>(shown) + 1;
    return std::clamp<std::int64_t>(top, 0, last);
}

ChooserLayout chooserLayout(const host& m) {
    ChooserLayout layout;
    layout.top = m.top;
    if (fitsWhole(m)) return layout;
    layout.windowed = true;
    const std::size_t titleRows = menu::lineRows(m.t, m.width);
    const std::size_t countdownRows = menu::lineRows(countdownLine(m), m.width);
    const std::size_t hintRows = menu::lineRows(hintsLine(), m.width);
    // The fullest layout that still shows a name: the whole lines with their blank lines, the
    // whole lines packed, the cut lines with blanks, the cut lines packed.
    struct Try {
        bool spaced, cut;
    };
    bool placed = false;
    for (const Try t : {Try{true, false}, Try{false, false}, Try{true, true}, Try{false, true}}) {
        const std::size_t chrome = (t.cut ? 3 : titleRows + countdownRows + hintRows) + (t.spaced ? 4 : 0);
        if (placeWindow(layout, m, chrome, false, false)) {
            layout.spaced = t.spaced;
            layout.cut = t.cut;
            placed = true;
            break;
        }
    }
    if (!placed) {
        // Too few rows even for that: the hints go first, then the title, then the countdown,
        // and the window may lose its marker lines.
        layout.spaced = false;
        layout.cut = true;
        layout.hints = false;
        if (!placeWindow(layout, m, 2, true, false)) {
            layout.title = false;
            if (!placeWindow(layout, m, 1, true, false)) {
                layout.countdown = false;
                placeWindow(layout, m, 0, true, true);
            }
        }
    }
    layout.top = windowTop(m.top, m.choice, layout.shown, m.choices.size());
    return layout;
}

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

namespace {

std::pair<host, menu::Cmd> choicesStep(const menu::Msg& msg, const host& m) {
    host next = m;
    if (const auto* size = msg.as<menu::WindowSizeMsg>()) {
        next.width = size->width;
        next.height = size->height;
        return {std::move(next), {}};
    }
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

}  // namespace

std::pair<host, menu::Cmd> choicesUpdate(const menu::Msg& msg, const host& m) {
    auto [next, cmd] = choicesStep(msg, m);
    next.top = chooserLayout(next).top;
    return {std::move(next), std::move(cmd)};
}

const std::string& rowText(const host& m, std::size_t i) {
    return m.labels.size() == m.choices.size() ? m.labels[i] : m.choices[i];
}

std::string checkbox(const std::string& label, bool checked) {
    if (checked) return colorFg("[x] " + label, "212");
    return "[ ] " + label;
}

std::string choicesView(const host& m) {
    const ChooserLayout layout = chooserLayout(m);
    if (!layout.windowed) return fullView(m);
    return windowedView(m, layout);
}

std::string View(const host& m) {
    if (m.Quitting) return "leaving program...";
    return choicesView(m);
}

platform::sys::Result<menu::Outcome> runChooser(host model) {
    return menu::run(menu::programOf(std::move(model)), {.outputFd = 1, .catchPanics = true});
}

}  // namespace quillmoor::cmd
