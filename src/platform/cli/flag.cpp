// Command-line flags: one declared flag, and the set of flags a command declares.
#include "platform/cli/flag.hpp"

#include <cassert>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::cli {

// Until a FlagSet binds a target, the value pointers refer to the flag's own fields, so a
// memberwise copy would point into the original.
Flag::Flag(Kind kind, std::string name, char32_t shorthand, std::string usage)
    : kind_(kind), name_(std::move(name)), shorthand_(shorthand), usage_(std::move(usage)) {}

// A refused boolean leaves the value and changed() as they were; text is taken as it comes, even
// when empty.
std::optional<std::string> Flag::set(std::string_view value) {
    if (kind_ == Kind::boolean) {
        auto parsed = parseBool(value);
        if (!parsed) return std::string("invalid syntax");
        *boolTarget_ = *parsed;
    } else {
        *textTarget_ = std::string(value);
    }
    changed_ = true;
    return std::nullopt;
}

std::string Flag::displayNames() const {
    std::string out;
    if (shorthand_ != 0) {
        out += '-';
        text::appendUtf8(out, shorthand_);
        out += ", ";
    }
    out += "--";
    out += name_;
    return out;
}

Flag& FlagSet::addText(std::string name, char32_t shorthand, std::string* target, std::string value,
                       std::string usage) {
    // Checked before `name` is moved away; with NDEBUG the check is gone and findLong() returns
    // the earlier of two equal names.
    assert(!findLong(name) && "flag declared twice");
    auto flag = std::make_unique<Flag>(Flag::Kind::text, std::move(name), shorthand, std::move(usage));
    // The starting value goes straight to the target, not through set(), so changed() stays false.
    // A bound target must outlive the use of the flag.
    if (target) flag->textTarget_ = target;
    *flag->textTarget_ = value;
    flag->defaultText_ = std::move(value);
    flags_.push_back(std::move(flag));
    // The flag sits behind a unique_ptr, so this reference still holds when later additions make
    // the vector grow.
    return *flags_.back();
}

Flag& FlagSet::addBool(std::string name, char32_t shorthand, bool* target, bool value, std::string usage) {
    assert(!findLong(name) && "flag declared twice");
    auto flag = std::make_unique<Flag>(Flag::Kind::boolean, std::move(name), shorthand, std::move(usage));
    if (target) flag->boolTarget_ = target;
    *flag->boolTarget_ = value;
    flag->defaultText_ = value ? "true" : "false";
    flags_.push_back(std::move(flag));
    return *flags_.back();
}

Flag* FlagSet::findLong(std::string_view name) const {
    for (const auto& f : flags_)
        if (f->name() == name) return f.get();
    return nullptr;
}

Flag* FlagSet::findShort(char32_t shorthand) const {
    // Flags without a short form store 0, so without this line a search for 0 would return the
    // first of them.
    if (shorthand == 0) return nullptr;
    for (const auto& f : flags_)
        if (f->shorthand() == shorthand) return f.get();
    return nullptr;
}

std::vector<Flag*> FlagSet::all() const {
    std::vector<Flag*> out;
    for (const auto& f : flags_) out.push_back(f.get());
    return out;
}

// Spellings must match exactly: "tRUE" and an empty text give nothing, which set() reports as
// invalid syntax.
std::optional<bool> parseBool(std::string_view text) {
    for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"})
        if (text == yes) return true;
    for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"})
        if (text == no) return false;
    return std::nullopt;
}

}  // namespace quillmoor::platform::cli
