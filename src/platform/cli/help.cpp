// Help screens and usage blocks of commands.
#include "platform/cli/help.hpp"

#include <algorithm>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::cli {

namespace {

// Subcommand names are padded to at least this many columns in command lists.
constexpr std::size_t minNamePadding = 11;
// Blanks between the longest flag name column and the help texts.
constexpr std::size_t flagGap = 3;

std::string trimRight(std::string s) {
    auto end = s.find_last_not_of(" \t\n\r\v\f");
    // No match means the text is empty or all white space, so everything goes; otherwise the cut
    // starts just after the last visible character.
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string padRight(std::string s, std::size_t width) {
    // Width is counted in runes rather than bytes, so a two-byte letter takes one column.
    std::size_t have = text::runeCount(s);
    // The comparison guards the subtraction: both sizes are unsigned, and a longer text would wrap
    // round to a huge count.
    if (have < width) s.append(width - have, ' ');
    return s;
}

std::string nameColumn(const Flag& flag) {
    // Without a shorthand, six blanks stand in for the width of "  -h, ", so the long names start
    // in the same column.
    std::string column = flag.shorthand() != 0 ? "  " + flag.displayNames() : "      " + flag.displayNames();
    if (!flag.isBool()) column += " string";
    return column;
}

std::string defaultNote(const Flag& flag) {
    if (flag.isBool()) return flag.defaultText() == "true" ? " (default true)" : "";
    return flag.defaultText().empty() ? "" : " (default " + text::quote(flag.defaultText()) + ")";
}

std::vector<const Command*> listedCommands(const Command& command) {
    std::vector<const Command*> out(command.commands().begin(), command.commands().end());
    std::stable_sort(out.begin(), out.end(),
                     [](const Command* a, const Command* b) { return a->name() < b->name(); });
    return out;
}

std::string useLine(const Command& command) {
    std::string line = command.parent() ? command.parent()->path() + " " + command.use() : command.use();
    // A use text that already places "[flags]" itself does not get it a second time.
    if (!command.flagsInScope().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
    return line;
}

}  // namespace

std::string flagLines(std::vector<Flag*> flags) {
    std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
    std::size_t width = 0;
    // A first pass finds the widest name column. With "  -n, --name string" (19) as the widest,
    // help texts start after 22 columns.
    for (const Flag* f : flags) width = std::max(width, text::runeCount(nameColumn(*f)));
    std::string out;
    for (const Flag* f : flags)
        out += padRight(nameColumn(*f), width + flagGap) + f->usage() + defaultNote(*f) + "\n";
    // The trim takes the last newline, and the padding too when the last flag has no help text.
    // Earlier lines keep their blanks.
    return trimRight(std::move(out));
}

std::string usageBlock(const Command& command) {
    std::string out = "Usage:";
    auto children = listedCommands(command);
    // A command with both an action and subcommands gets two use lines.
    if (command.hasAction()) out += "\n  " + useLine(command);
    if (!children.empty()) out += "\n  " + command.path() + " [command]";
    if (!children.empty()) {
        std::size_t pad = minNamePadding;
        for (const Command* c : children) pad = std::max(pad, text::runeCount(c->name()));
        out += "\n\nAvailable Commands:";
        for (const Command* c : children) out += "\n  " + padRight(c->name(), pad) + " " + c->shortDesc();
    }
    // flagLines ends without a newline, so the two newlines opening the next section leave exactly
    // one empty line.
    if (auto own = command.ownFlags(); !own.empty()) out += "\n\nFlags:\n" + flagLines(std::move(own));
    if (auto inherited = command.inheritedFlags(); !inherited.empty())
        out += "\n\nGlobal Flags:\n" + flagLines(std::move(inherited));
    if (!children.empty())
        out += "\n\nUse \"" + command.path() + " [command] --help\" for more information about a command.";
    out += "\n";
    return out;
}

std::string helpScreen(const Command& command) {
    std::string out = trimRight(command.longDesc().empty() ? command.shortDesc() : command.longDesc());
    if (!out.empty()) out += "\n\n";
    // A command with neither an action nor subcommands shows its description alone.
    if (command.hasAction() || !command.commands().empty()) out += usageBlock(command);
    return out;
}

}  // namespace quillmoor::platform::cli
