// Sessions marked to be cancelled or terminated together, and the question about them.
#include "live/screen/marks.hpp"

#include <algorithm>

#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace {

// Enough names to see whose sessions they are without the question outgrowing its box.
constexpr std::size_t kUsersNamed = 3;

// A pid alone is not enough, since the server can give it to a new backend. The start times are
// optionals: two missing ones compare equal, while a missing one never equals a known one.
bool sameSession(const Mark& m, const monitor::Backend& b) {
    return m.pid == b.pid && m.startedMicros == b.startedMicros;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Names are listed once each, in the order they are first met: alice, bob, bob gives "users alice,
// bob", and five different names give "users a, b, c and 2 more". Duplicates are found on the raw
// name; escaping happens only on output, and an empty name shows as "-".
std::string usersOf(const std::vector<Mark>& marks) {
    std::vector<std::string> users;
    for (const auto& m : marks)
        if (std::find(users.begin(), users.end(), m.user) == users.end()) users.push_back(m.user);
    std::string out = users.size() == 1 ? "user " : "users ";
    for (std::size_t i = 0; i < users.size() && i < kUsersNamed; ++i)
        out += (i == 0 ? "" : ", ") +
               (users[i].empty() ? std::string("-") : platform::text::displaySafe(users[i]));
    if (users.size() > kUsersNamed) out += " and " + std::to_string(users.size() - kUsersNamed) + " more";
    return out;
}

}  // namespace

// With position 0, rfind looks only at the start of the string, so this is a prefix test that
// matches "idle" as well as "idle in transaction".
bool hasNoRunningQuery(const monitor::Backend& b) { return b.state.rfind("idle", 0) == 0; }

Mark markOf(const monitor::Backend& b) {
    return Mark{b.pid, b.startedMicros, b.user, b.userId, hasNoRunningQuery(b)};
}

bool isMarked(const std::vector<Mark>& marks, const monitor::Backend& b) {
    return std::any_of(marks.begin(), marks.end(), [&](const Mark& m) { return sameSession(m, b); });
}

void toggleMark(std::vector<Mark>& marks, const monitor::Backend& b) {
    const auto found =
        std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return sameSession(m, b); });
    if (found != marks.end())
        marks.erase(found);
    else
        marks.push_back(markOf(b));
}

// Marks are matched against the sample one by one into a new list, which keeps their order. A mark
// without a matching session is dropped, also when its pid now belongs to a later backend.
void followMarks(std::vector<Mark>& marks, const monitor::Snapshot& all) {
    std::vector<Mark> kept;
    for (const auto& m : marks)
        for (const auto& b : all.backends)
            if (sameSession(m, b)) {
                // Taken afresh from the sample, not copied from the old mark, so that `idle`
                // follows a session that has gone from active to idle in transaction since it was
                // marked.
                kept.push_back(markOf(b));
                break;
            }
    marks = std::move(kept);
}

// Singular and plural are chosen separately for the two counts: one target with two left out reads
// "the query of 1 marked session" and then "2 other marked sessions have". Only the targets' users
// are named.
std::string marksQuestion(bool cancel, const std::vector<Mark>& targets, std::size_t leftOut) {
    const std::size_t n = targets.size();
    std::string question = cancel ? (n == 1 ? "Cancel the query of " : "Cancel the queries of ")
                                  : (n == 1 ? "Terminate the backend of " : "Terminate the backends of ");
    question += counted(n, "marked session", "marked sessions") + " (" + usersOf(targets) + ")?";
    if (leftOut > 0)
        question += " " + counted(leftOut, "other marked session has", "other marked sessions have") +
                    " no running query and " + (leftOut == 1 ? "is" : "are") + " left out.";
    return question;
}

std::string_view markGlyph(const platform::dash::Glyphs& glyphs) { return glyphs.unicode ? "\u2713" : "x"; }

}  // namespace quillmoor::live::screen
