// Finding the command a command line names, and suggesting names for an unknown word.
#include "platform/cli/find.hpp"

#include <algorithm>

#include "platform/cli/parse.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::cli {

namespace {

// The index of the first word that is neither a flag nor a flag's value, or npos. A word the
// flag parser will refuse (an unknown flag, say) takes nothing: it is reported once the
// command is found.
std::size_t firstWord(const Command& command, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") break;
        if (word.size() < 2 || word[0] != '-') return i;
        if (readFlagWord(command, word).takesNextWord()) ++i;
    }
    return std::string::npos;
}

// Lower-casing the bytes first reads the same: A-Z are single-byte characters and never part
// of a longer sequence, so the decoding is unchanged.
std::u32string lowerRunes(std::string_view s) { return text::decodeUtf8(text::asciiLower(s)); }

}  // namespace

Found findCommand(Command& root, const std::vector<std::string>& args) {
    Found found{&root, args, std::nullopt};
    for (;;) {
        std::size_t at = firstWord(*found.command, found.args);
        if (at == std::string::npos) break;
        Command* child = found.command->findChild(found.args[at]);
        if (!child) {
            if (found.command == &root) found.unknown = found.args[at];
            break;
        }
        found.args.erase(found.args.begin() + static_cast<std::ptrdiff_t>(at));
        found.command = child;
    }
    return found;
}

std::size_t editDistance(std::u32string_view a, std::u32string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> suggestionsFor(const Command& root, std::string_view word) {
    std::vector<std::string> out;
    std::u32string typed = lowerRunes(word);
    for (const Command* child : root.commands()) {
        if (child == root.builtinHelp()) continue;
        std::u32string name = lowerRunes(child->name());
        if (editDistance(typed, name) <= 2 || name.starts_with(typed)) out.push_back(child->name());
    }
    return out;
}

std::string unknownCommandMessage(const Command& root, std::string_view word) {
    std::string message = "unknown command " + text::quote(word) + " for " + text::quote(root.name());
    auto suggestions = suggestionsFor(root, word);
    if (!suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        for (const auto& s : suggestions) message += "\t" + s + "\n";
    }
    return message;
}

}  // namespace quillmoor::platform::cli
