// Command-line flags: one declared flag, and the set of flags a command declares.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::platform::cli {

/// One declared flag: a long name, an optional one-character short form, a help text and a
/// text or boolean value. The value lives in a variable the declarer binds, or in the flag.
class Flag {
public:
    enum class Kind { text, boolean };

    Flag(Kind kind, std::string name, char32_t shorthand, std::string usage);
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

    /// Whether the flag holds text or a boolean (which takes a value only after "=").
    Kind kind() const { return kind_; }
    bool isBool() const { return kind_ == Kind::boolean; }
    const std::string& name() const { return name_; }
    /// The short form, or 0 when the flag has none.
    char32_t shorthand() const { return shorthand_; }
    const std::string& usage() const { return usage_; }
    /// The default in text form ("" for text, "false"/"true" for a boolean).
    const std::string& defaultText() const { return defaultText_; }
    /// True once a command line has set the flag.
    bool changed() const { return changed_; }

    /// The current value of a text flag.
    const std::string& text() const { return *textTarget_; }
    /// The current value of a boolean flag.
    bool boolean() const { return *boolTarget_; }

    /// Sets the value from its command-line text; on refusal returns the reason.
    std::optional<std::string> set(std::string_view value);

    /// The names as help screens and error messages list them: "-t, --toggle" or "--config".
    std::string displayNames() const;

private:
    friend class FlagSet;
    Kind kind_;
    std::string name_;
    char32_t shorthand_;
    std::string usage_;
    std::string defaultText_;
    std::string ownText_;
    bool ownBool_ = false;
    std::string* textTarget_ = &ownText_;
    bool* boolTarget_ = &ownBool_;
    bool changed_ = false;
};

/// The flags one command declares (its local ones, or the persistent ones it hands down),
/// kept in declaration order.
class FlagSet {
public:
    /// Declares a text flag; `target` (may be null) receives the value and starts at `value`.
    Flag& addText(std::string name, char32_t shorthand, std::string* target, std::string value,
                  std::string usage);
    /// Declares a boolean flag; `target` (may be null) receives the value and starts at `value`.
    Flag& addBool(std::string name, char32_t shorthand, bool* target, bool value, std::string usage);

    /// The flag with this long name, or null.
    Flag* findLong(std::string_view name) const;
    /// The flag with this short form, or null (always null for 0).
    Flag* findShort(char32_t shorthand) const;
    bool empty() const { return flags_.empty(); }
    /// Every flag, in declaration order.
    std::vector<Flag*> all() const;

private:
    std::vector<std::unique_ptr<Flag>> flags_;
};

/// Reads a boolean as written on a command line: 1 t T TRUE true True, 0 f F FALSE false False.
std::optional<bool> parseBool(std::string_view text);

}  // namespace quillmoor::platform::cli
