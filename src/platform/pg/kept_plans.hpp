// Plans the server keeps for one connection: a statement sent at every refresh is planned once
// and executed by name after that, which saves the server its planning each time.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace quillmoor::platform::pg {

/// The statements one connection has prepared, by their text. The names are the connection's
/// own and never reused, so a preparation whose outcome is unknown cannot collide with a later
/// one; once as many have been handed out as `kMost`, the next text starts by dropping them all,
/// so the server never holds more than that many for us.
class KeptPlans {
public:
    static constexpr std::size_t kMost = 16;

    /// What to send to run `body` after `opening` (one statement ending before the body, or
    /// empty): the body prepared and executed when it has no plan yet, its plan executed when it
    /// has one. `fresh` tells which.
    struct Text {
        std::string sql;
        bool fresh = false;
    };
    Text textFor(std::string_view opening, std::string_view body);

    /// The text last given for `body` ran without an error: its plan is kept.
    void succeeded(std::string_view body);
    /// The server no longer has the plan of `body` (it answered that no such statement exists).
    void forget(std::string_view body);

    std::size_t size() const { return plans_.size(); }

private:
    std::map<std::string, std::string, std::less<>> plans_;    // body -> name, prepared on the server
    std::map<std::string, std::string, std::less<>> pending_;  // body -> name, being prepared
    std::size_t handedOut_ = 0;                                // names since the last drop
    std::size_t serial_ = 0;
};

}  // namespace quillmoor::platform::pg
