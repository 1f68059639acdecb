// A command record of a command tree: names, descriptions, action, subcommands and flags.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/flag.hpp"

namespace quillmoor::platform::cli {

class Command;

/// What a command does: called with the command and the words left once flags are removed.
using Action = std::function<void(Command&, const std::vector<std::string>&)>;

/// One command. The tree links records by address and does not own them (apart from the
/// parser's built-in help command), so records live as long as the tree is used.
class Command {
public:
    /// `use` is the usage name; its first word is the command's name.
    Command(std::string use, std::string shortDesc, std::string longDesc, Action action = {});
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();

    const std::string& use() const { return use_; }
    const std::string& shortDesc() const { return short_; }
    const std::string& longDesc() const { return long_; }
    /// The first word of the usage name.
    std::string name() const;
    /// The names from the root down to this command, joined by blanks ("prog add").
    std::string path() const;

    bool hasAction() const { return static_cast<bool>(action_); }
    /// Calls the action (which must exist) with the words left after flag parsing.
    void run(const std::vector<std::string>& words) { action_(*this, words); }

    /// The command this one was added under, or null for a root.
    Command* parent() const { return parent_; }
    /// The topmost ancestor (this command when it has no parent).
    Command& root();
    /// Subcommands in the order they were added.
    const std::vector<Command*>& commands() const { return children_; }
    /// Adds `child` under this command (moving it from any earlier parent).
    void addCommand(Command& child);
    void removeCommand(Command& child);
    /// The subcommand whose name is exactly `name`, or null.
    Command* findChild(std::string_view name) const;

    /// Flags for this command alone.
    FlagSet& localFlags() { return local_; }
    /// Flags for this command and every command below it.
    FlagSet& persistentFlags() { return persistent_; }

    /// The flags declared on this command (local and persistent), in declaration order.
    std::vector<Flag*> ownFlags() const;
    /// The persistent flags of the ancestors, nearest first, less those this command shadows.
    std::vector<Flag*> inheritedFlags() const;
    /// Every flag this command accepts: its own, then the inherited ones.
    std::vector<Flag*> flagsInScope() const;
    /// The flag in scope with this long name, or null.
    Flag* lookupLong(std::string_view name) const;
    /// The flag in scope with this short form, or null.
    Flag* lookupShort(char32_t shorthand) const;

    /// Declares the boolean --help/-h ("help for <name>") unless the command has one already.
    void ensureHelpFlag();
    /// True when --help was set on this command.
    bool helpRequested() const;

    /// Replaces the built-in help command this command holds (null removes it).
    void setBuiltinHelp(std::unique_ptr<Command> help);
    /// The built-in help command held here, or null.
    const Command* builtinHelp() const { return builtinHelp_.get(); }

private:
    std::string use_;
    std::string short_;
    std::string long_;
    Action action_;
    Command* parent_ = nullptr;
    std::vector<Command*> children_;
    FlagSet local_;
    FlagSet persistent_;
    std::unique_ptr<Command> builtinHelp_;
};

}  // namespace quillmoor::platform::cli
