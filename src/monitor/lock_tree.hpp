// Blocking chains as a forest: each head blocker at a root, the sessions waiting on it below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmoor::monitor {

/// Who waits for whom: one entry per session, with the pids holding the locks it waits for.
struct WaitEdge {
    std::int64_t pid = 0;
    std::vector<std::int64_t> blockedBy;
};

/// One line of the tree, in drawing order (a root, then its waiters depth first).
struct LockTreeRow {
    std::int64_t pid = 0;
    int depth = 0;                  ///< 0 for a head blocker
    std::size_t waitingBehind = 0;  ///< distinct sessions held up by this one, directly or not
    bool severalBlockers = false;   ///< waits on more than one session, so it shows under each
    bool inCycle = false;           ///< reached again on its own chain: a deadlock not yet broken
    bool operator==(const LockTreeRow&) const = default;
};

/// The tree of every chain. A head blocker is a session that blocks someone and waits on no one;
/// heads come first by how many they hold up, then by pid. Sessions that wait on each other in a
/// ring with no head are drawn from their lowest pid, with the pid that closes the ring marked.
/// Pids named as blockers without an entry of their own count as heads. A session under several
/// blockers is drawn under each, so crafted lists could multiply the rows: at most `maxRows` come
/// back.
std::vector<LockTreeRow> lockTree(const std::vector<WaitEdge>& sessions, std::size_t maxRows = 5000);

}  // namespace quillmoor::monitor
