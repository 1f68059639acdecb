// Reading a command's flags out of its words.
#include "platform/cli/parse.hpp"

#include <string_view>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::cli {

namespace {

using Words = std::vector<std::string>;
using Outcome = sys::Result<Words>;

std::optional<std::string> setFlag(Flag& flag, std::string_view value) {
    if (auto reason = flag.set(value))
        return "invalid argument " + text::quote(value) + " for " + text::quote(flag.displayNames()) +
               " flag: " + *reason;
    return std::nullopt;
}

// One "--name[=value]" word; may take the next word as its value.
std::optional<std::string> parseLong(const Command& command, const std::string& word, const Words& args,
                                     std::size_t& next) {
    std::string_view body = std::string_view(word).substr(2);
    if (body.front() == '-' || body.front() == '=') return "bad flag syntax: " + word;
    auto eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    Flag* flag = command.lookupLong(name);
    if (!flag) return "unknown flag: --" + std::string(name);
    if (eq != std::string_view::npos) return setFlag(*flag, body.substr(eq + 1));
    if (flag->isBool()) return setFlag(*flag, "true");
    if (next < args.size()) return setFlag(*flag, args[next++]);
    return "flag needs an argument: " + word;
}

// One "-abc" group; a text flag takes the rest of the group, or else the next word.
std::optional<std::string> parseShortGroup(const Command& command, const std::string& word, const Words& args,
                                           std::size_t& next) {
    std::string_view rest = std::string_view(word).substr(1);
    while (!rest.empty()) {
        text::Rune rune = text::decodeRune(rest, 0);
        Flag* flag = command.lookupShort(rune.value);
        if (!flag || !rune.valid)
            return "unknown shorthand flag: " + text::quoteChar(rune.value) + " in " + word;
        rest.remove_prefix(rune.size);
        if (!rest.empty() && rest.front() == '=') return setFlag(*flag, rest.substr(1));
        if (flag->isBool()) {
            if (auto error = setFlag(*flag, "true")) return error;
            continue;
        }
        if (!rest.empty()) return setFlag(*flag, rest);
        if (next < args.size()) return setFlag(*flag, args[next++]);
        return "flag needs an argument: " + word;
    }
    return std::nullopt;
}

}  // namespace

Outcome parseFlags(const Command& command, const Words& args) {
    Words words;
    std::size_t next = 0;
    while (next < args.size()) {
        const std::string& word = args[next++];
        if (word.size() < 2 || word[0] != '-') {
            words.push_back(word);
            continue;
        }
        if (word == "--") {
            words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
            break;
        }
        auto error = word[1] == '-' ? parseLong(command, word, args, next)
                                    : parseShortGroup(command, word, args, next);
        if (error) return Outcome::failure(std::move(*error));
    }
    return Outcome::success(std::move(words));
}

}  // namespace quillmoor::platform::cli
