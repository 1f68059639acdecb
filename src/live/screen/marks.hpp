// Sessions marked to be cancelled or terminated together: which they are, and the one question
// that asks about all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/snapshot.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// A marked session as it was sampled: a later backend that takes over its pid is another
/// session, and is never acted on through the mark.
struct Mark {
    std::int64_t pid = 0;
    std::optional<std::int64_t> startedMicros = {};
    std::string user = {};  ///< raw, as the server sent it
    std::optional<std::int64_t> userId = {};
    bool idle = false;  ///< as of the newest sample: no query to cancel
    bool operator==(const Mark&) const = default;
};

/// An idle session, in a transaction or not, has no query to cancel: its locks stay until the
/// transaction ends, which only ending the session forces from here.
bool hasNoRunningQuery(const monitor::Backend& b);

/// The mark of `b` as sampled now.
Mark markOf(const monitor::Backend& b);

/// True when `b` is the session of one of `marks`.
bool isMarked(const std::vector<Mark>& marks, const monitor::Backend& b);

/// Marks `b`, or takes its mark off when it has one.
void toggleMark(std::vector<Mark>& marks, const monitor::Backend& b);

/// Keeps the marks of the sessions still in `all` (the whole sample, not only the sessions
/// listed: a filter hides a session, it does not end it), each brought up to date.
void followMarks(std::vector<Mark>& marks, const monitor::Snapshot& all);

/// The question before acting on the marked sessions `targets`; `leftOut` marked sessions have
/// no query to cancel and are not among them.
std::string marksQuestion(bool cancel, const std::vector<Mark>& targets, std::size_t leftOut);

/// What shows a mark before a pid.
std::string_view markGlyph(const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
