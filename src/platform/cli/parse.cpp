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
    // A result from set is the reason for refusal. The message names the flag by its display
    // names, so "-t=" and "--toggle=" are reported alike.
    if (auto reason = flag.set(value))
        return "invalid argument " + text::quote(value) + " for " + text::quote(flag.displayNames()) +
               " flag: " + *reason;
    return std::nullopt;
}

// Settings hold views, so this must refer to text that outlives them; a string literal does.
constexpr std::string_view impliedTrue = "true";

// One "--name[=value]" word.
FlagWord readLong(const Command& command, std::string_view word) {
    FlagWord read;
    std::string_view body = word.substr(2);
    if (body.empty() || body.front() == '-' || body.front() == '=') {
        read.error = "bad flag syntax: " + std::string(word);
        return read;
    }
    auto eq = body.find('=');
    // With no "=", the npos count takes the whole body as the name. Otherwise the first "="
    // splits, so "--config=a=b" yields the value "a=b".
    std::string_view name = body.substr(0, eq);
    Flag* flag = command.lookupLong(name);
    if (!flag) {
        read.error = "unknown flag: --" + std::string(name);
        return read;
    }
    if (eq != std::string_view::npos) {
        // "--config=" yields an empty value that is still present, so the following word is not
        // consumed.
        read.settings.push_back({flag, body.substr(eq + 1)});
    } else {
        read.settings.push_back({flag, flag->isBool() ? std::optional(impliedTrue) : std::nullopt});
    }
    return read;
}

// One "-abc" group; a text flag takes the rest of the group, or else the next word.
FlagWord readShortGroup(const Command& command, std::string_view word) {
    FlagWord read;
    std::string_view rest = word.substr(1);
    while (!rest.empty()) {
        text::Rune rune = text::decodeRune(rest, 0);
        Flag* flag = command.lookupShort(rune.value);
        // Settings gathered before the bad letter stay in the result: "-vxh" keeps v, reports x
        // and never reads h.
        if (!flag || !rune.valid) {
            read.error =
                "unknown shorthand flag: " + text::quoteChar(rune.value) + " in " + std::string(word);
            break;
        }
        rest.remove_prefix(rune.size);
        // This test must precede the boolean one, or "-t=false" would set t to true and then read
        // "=" as a letter.
        if (!rest.empty() && rest.front() == '=') {
            read.settings.push_back({flag, rest.substr(1)});
            break;
        }
        if (flag->isBool()) {
            read.settings.push_back({flag, impliedTrue});
            continue;
        }
        // In "-vnbob" the loop records v, then n with "bob" as its value; in "-vn" nothing is left
        // and n asks for the next word.
        read.settings.push_back({flag, rest.empty() ? std::nullopt : std::optional(rest)});
        break;
    }
    return read;
}

// Sets what one flag word names, taking the following word from `args` when the word asks.
std::optional<std::string> applyFlagWord(const Command& command, const std::string& word, const Words& args,
                                         std::size_t& next) {
    FlagWord read = readFlagWord(command, word);
    for (const auto& setting : read.settings) {
        std::optional<std::string> error;
        if (setting.value) {
            error = setFlag(*setting.flag, *setting.value);
        } else if (next < args.size()) {
            // Advancing next here also moves the loop in parseFlags, so the value is not read
            // again as a word or flag, even when it looks like "--toggle".
            error = setFlag(*setting.flag, args[next++]);
        } else {
            error = "flag needs an argument: " + word;
        }
        if (error) return error;
    }
    // The reading error comes after the settings, so flags before the bad spot are set and a
    // refused value among them is reported first.
    return read.error;
}

}  // namespace

FlagWord readFlagWord(const Command& command, std::string_view word) {
    // Needs at least two characters; parseFlags sends shorter words to the ordinary list first.
    return word[1] == '-' ? readLong(command, word) : readShortGroup(command, word);
}

Outcome parseFlags(const Command& command, const Words& args) {
    Words words;
    std::size_t next = 0;
    while (next < args.size()) {
        const std::string& word = args[next++];
        if (word.size() < 2 || word[0] != '-') {
            words.push_back(word);
            continue;
        }
        // Must be caught before applyFlagWord, where readLong would call it bad syntax. Since next
        // is already past it, a second "--" is copied as a word.
        if (word == "--") {
            words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
            break;
        }
        // Flags set by earlier words keep their new values on failure; nothing is rolled back.
        if (auto error = applyFlagWord(command, word, args, next)) return Outcome::failure(std::move(*error));
    }
    return Outcome::success(std::move(words));
}

}  // namespace quillmoor::platform::cli
