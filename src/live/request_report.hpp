// What the status line says when a cancel or terminate comes back: one session's outcome, or
// the outcomes of the marked sessions acted on with one answer, said together.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "live/sampler.hpp"

namespace quillmoor::live {

/// A status line's text (raw: made safe when drawn) and whether it tells of a failure.
struct Said {
    std::string text;
    bool error = false;
};

/// One cancel's or terminate's outcome: "pid 42 (alice): query cancelled" and what the server
/// added, that the session had gone, or the server's refusal.
Said outcomeSaid(const BackendRequest& request, const platform::sys::Result<RequestOutcome>& outcome);

/// Gathers the outcomes of the requests sent after one answer about the marked sessions. The
/// sampler runs requests in the order they were sent, so each outcome belongs to the oldest
/// answer still waiting for some.
class MarkedOutcomes {
public:
    /// `requests` were sent, one per marked session.
    void expect(const std::vector<BackendRequest>& requests);
    /// Takes the outcome of a marked request; once it is the last of its answer, what the status
    /// line says of them all: how many were done, each failure with its reason, then the rest.
    std::optional<Said> add(const BackendRequest& request,
                            const platform::sys::Result<RequestOutcome>& outcome);

private:
    struct Answer {
        bool cancel = true;
        std::size_t left = 0;
        std::vector<std::string> done, failed;
    };
    std::deque<Answer> answers_;
};

}  // namespace quillmoor::live
