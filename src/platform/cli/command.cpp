// A command record of a command tree: names, descriptions, action, subcommands and flags.
#include "platform/cli/command.hpp"

#include <algorithm>

namespace quillmoor::platform::cli {

// Links commands into a tree and finds the flags that apply at each point of it. Parent and child
// hold plain pointers to each other, and a parent owns none of its children but the built-in help,
// so adding, removing and destroying must keep both ends in step. Lookups search the command's own
// flags first, then the persistent flags of its ancestors, nearest first.
Command::Command(std::string use, std::string shortDesc, std::string longDesc, Action action)
    : use_(std::move(use)),
      short_(std::move(shortDesc)),
      long_(std::move(longDesc)),
      action_(std::move(action)) {}

// Unlinks both ways, so no parent lists a dead command and no child points to one; the children
// become roots. The built-in help is destroyed after this body, and by then has no parent to call
// back into.
Command::~Command() {
    if (builtinHelp_) removeCommand(*builtinHelp_);
    if (parent_) parent_->removeCommand(*this);
    for (Command* child : children_) child->parent_ = nullptr;
}

std::string Command::name() const {
    // Without a space find gives npos and substr takes the whole text; "get NAME" gives "get".
    auto end = use_.find(' ');
    return use_.substr(0, end);
}

std::string Command::path() const {
    if (!parent_) return name();
    return parent_->path() + " " + name();
}

Command& Command::root() {
    Command* c = this;
    while (c->parent_) c = c->parent_;
    return *c;
}

void Command::addCommand(Command& child) {
    // A command has one parent at most. Adding it again to the same parent moves it to the end and
    // does not list it twice.
    if (child.parent_) child.parent_->removeCommand(child);
    child.parent_ = this;
    children_.push_back(&child);
}

void Command::removeCommand(Command& child) {
    auto it = std::find(children_.begin(), children_.end(), &child);
    // A command that is not a child here keeps its parent link.
    if (it == children_.end()) return;
    children_.erase(it);
    child.parent_ = nullptr;
}

Command* Command::findChild(std::string_view childName) const {
    for (Command* child : children_)
        if (child->name() == childName) return child;
    return nullptr;
}

std::vector<Flag*> Command::ownFlags() const {
    std::vector<Flag*> out = local_.all();
    for (Flag* f : persistent_.all()) out.push_back(f);
    return out;
}

std::vector<Flag*> Command::inheritedFlags() const {
    std::vector<Flag*> out;
    // Starts with the own flags and grows with each one taken, so a nearer flag hides a farther
    // one.
    std::vector<Flag*> seen = ownFlags();
    auto shadowed = [&](const Flag* f) {
        return std::any_of(seen.begin(), seen.end(), [&](const Flag* s) {
            // A clash in either name or shorthand hides the whole flag: with an own -v, an
            // inherited "verbose" with -v is left out under its long name too. Shorthand 0 means
            // none and does not clash.
            return s->name() == f->name() || (f->shorthand() != 0 && s->shorthand() == f->shorthand());
        });
    };
    for (const Command* c = parent_; c; c = c->parent_) {
        for (Flag* f : c->persistent_.all()) {
            if (shadowed(f)) continue;
            out.push_back(f);
            seen.push_back(f);
        }
    }
    return out;
}

std::vector<Flag*> Command::flagsInScope() const {
    std::vector<Flag*> out = ownFlags();
    for (Flag* f : inheritedFlags()) out.push_back(f);
    return out;
}

Flag* Command::lookupLong(std::string_view flagName) const {
    for (Flag* f : flagsInScope())
        if (f->name() == flagName) return f;
    return nullptr;
}

Flag* Command::lookupShort(char32_t shorthand) const {
    if (shorthand == 0) return nullptr;
    for (Flag* f : flagsInScope())
        if (f->shorthand() == shorthand) return f;
    return nullptr;
}

void Command::ensureHelpFlag() {
    // Only own flags count here; an inherited "help" does not stop the command from getting one,
    // which then hides it.
    if (local_.findLong("help") || persistent_.findLong("help")) return;
    // If -h is already in use, by an own or an inherited flag, it keeps its meaning and help has
    // only the long form.
    char32_t shorthand = lookupShort(U'h') ? 0 : U'h';
    local_.addBool("help", shorthand, nullptr, false, "help for " + name());
}

bool Command::helpRequested() const {
    const Flag* f = lookupLong("help");
    // A "help" flag of another type is not a request, so the type is checked before the value is
    // read.
    return f && f->isBool() && f->boolean();
}

void Command::setBuiltinHelp(std::unique_ptr<Command> help) {
    // The old help leaves the tree before the assignment destroys it; passing null just removes
    // it.
    if (builtinHelp_) removeCommand(*builtinHelp_);
    builtinHelp_ = std::move(help);
    if (builtinHelp_) addCommand(*builtinHelp_);
}

}  // namespace quillmoor::platform::cli
