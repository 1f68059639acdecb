// Reading a command's flags out of its words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::cli {

/// How one flag word (two or more characters, starting with "-", other than "--") reads against
/// the flags in scope of a command: the flags it sets, in order, with the value the word gives
/// each. Only the last flag can lack a value in the word; it then takes the following word.
struct FlagWord {
    struct Setting {
        Flag* flag;
        /// The value, viewing the word (or "true" for a boolean); empty: the following word.
        std::optional<std::string_view> value;
    };
    std::vector<Setting> settings;
    /// Why the rest of the word cannot be read; the settings before that point still apply.
    std::optional<std::string> error;

    /// True when reading the word goes on into the following word.
    bool takesNextWord() const { return !error && !settings.empty() && !settings.back().value; }
};

/// Reads one flag word as parseFlags does, without setting anything. Long flags: --name=value
/// or --name (a boolean is then "true", any other flag takes the following word). Short ones:
/// a group of letters, where booleans combine, "=value" ends the group as the value of the
/// letter before it, and a text flag takes the rest of the group or else the following word.
/// The views in the result point into `word`.
FlagWord readFlagWord(const Command& command, std::string_view word);

/// Sets the flags of `command` (its own and inherited ones) from `args` and gives back the other
/// words in order. Long flags are --name=value or --name value (a boolean takes a value only
/// after "="); short ones -x, -xvalue, -x value, -x=value, and boolean letters combine (-ab).
/// Everything after "--" is an ordinary word. Stops at the first error and returns its message.
sys::Result<std::vector<std::string>> parseFlags(const Command& command,
                                                 const std::vector<std::string>& args);

}  // namespace quillmoor::platform::cli
