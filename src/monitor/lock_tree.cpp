// Blocking chains as a forest: each head blocker at a root, the sessions waiting on it below.
#include "monitor/lock_tree.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quillmoor::monitor {

namespace {

using Pid = std::int64_t;

struct Graph {
    std::map<Pid, std::vector<Pid>> waiters;  ///< blocker -> the sessions waiting on it, sorted
    std::map<Pid, std::size_t> blockerCount;  ///< session -> how many distinct sessions it waits on
};

Graph graphOf(const std::vector<WaitEdge>& sessions) {
    Graph g;
    for (const auto& s : sessions) {
        std::set<Pid> distinct(s.blockedBy.begin(), s.blockedBy.end());
        distinct.erase(s.pid);  // a session never waits on itself; the server can name it anyway
        g.blockerCount[s.pid] = distinct.size();
        for (Pid b : distinct) {
            g.waiters[b].push_back(s.pid);
        }
    }
    for (auto& [blocker, list] : g.waiters) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return g;
}

// Every session reachable below `pid`, itself left out.
std::size_t heldUp(const Graph& g, Pid pid) {
    std::set<Pid> seen{pid};
    std::vector<Pid> stack{pid};
    while (!stack.empty()) {
        const Pid at = stack.back();
        stack.pop_back();
        const auto found = g.waiters.find(at);
        if (found == g.waiters.end()) continue;
        for (Pid w : found->second)
            if (seen.insert(w).second) stack.push_back(w);
    }
    return seen.size() - 1;
}

struct Walk {
    const Graph& g;
    const std::map<Pid, std::size_t>& behind;
    std::size_t maxRows;
    std::vector<Pid> path;
    std::set<Pid> drawn;
    std::vector<LockTreeRow> out;
};

std::size_t behindOf(const Walk& w, Pid pid) {
    const auto found = w.behind.find(pid);
    return found == w.behind.end() ? 0 : found->second;
}

void walk(Walk& w, Pid pid, int depth) {
    if (w.out.size() >= w.maxRows) return;
    const auto& g = w.g;
    auto& path = w.path;
    const bool closesRing = std::find(path.begin(), path.end(), pid) != path.end();
    const auto count = g.blockerCount.find(pid);
    w.out.push_back(
        {pid, depth, behindOf(w, pid), count != g.blockerCount.end() && count->second > 1, closesRing});
    w.drawn.insert(pid);
    if (closesRing) return;
    const auto found = g.waiters.find(pid);
    if (found == g.waiters.end()) return;
    path.push_back(pid);
    for (Pid waiter : found->second) walk(w, waiter, depth + 1);
    path.pop_back();
}

}  // namespace

std::vector<LockTreeRow> lockTree(const std::vector<WaitEdge>& sessions, std::size_t maxRows) {
    const Graph g = graphOf(sessions);
    // Only blockers hold anyone up; the rest stay out of the map and count 0.
    std::map<Pid, std::size_t> behind;
    for (const auto& [blocker, list] : g.waiters) behind[blocker] = heldUp(g, blocker);

    std::vector<Pid> heads;
    for (const auto& [blocker, list] : g.waiters) {
        const auto count = g.blockerCount.find(blocker);
        if (count == g.blockerCount.end() || count->second == 0) heads.push_back(blocker);
    }
    std::stable_sort(heads.begin(), heads.end(), [&](Pid a, Pid b) {
        return behind.at(a) != behind.at(b) ? behind.at(a) > behind.at(b) : a < b;
    });

    Walk w{g, behind, maxRows, {}, {}, {}};
    for (Pid head : heads) walk(w, head, 0);
    // Rings without a head: start each from its lowest pid not drawn yet.
    for (const auto& [blocker, list] : g.waiters)
        if (!w.drawn.count(blocker)) walk(w, blocker, 0);
    return std::move(w.out);
}

}  // namespace quillmoor::monitor
