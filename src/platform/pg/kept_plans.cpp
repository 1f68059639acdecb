// Plans the server keeps for one connection.
#include "platform/pg/kept_plans.hpp"

namespace quillmoor::platform::pg {

KeptPlans::Text KeptPlans::textFor(std::string_view opening, std::string_view body) {
    if (const auto kept = plans_.find(body); kept != plans_.end())
        return {std::string(opening) + "EXECUTE " + kept->second, false};
    std::string drop;
    // Counts names handed out, not plans kept, so a body retried after failures uses up the
    // allowance too.
    if (handedOut_ >= kMost) {
        // Preparations that failed half-way may have left statements behind: drop them all.
        drop = "DEALLOCATE ALL; ";
        plans_.clear();
        pending_.clear();
        handedOut_ = 0;
    }
    ++handedOut_;
    // The serial runs on when handedOut_ goes back to zero: the first name after sixteen is
    // quillmoor_plan_17, not 1 again.
    const std::string name = "quillmoor_plan_" + std::to_string(++serial_);
    // A retry replaces the earlier pending name, so succeeded() records the one sent last.
    pending_.insert_or_assign(std::string(body), name);
    return {
        std::string(opening) + drop + "PREPARE " + name + " AS " + std::string(body) + "; EXECUTE " + name,
        true};
}

void KeptPlans::succeeded(std::string_view body) {
    const auto pending = pending_.find(body);
    // Nothing is pending when the body ran by its kept plan.
    if (pending == pending_.end()) return;
    plans_.insert_or_assign(pending->first, pending->second);
    pending_.erase(pending);
}

void KeptPlans::forget(std::string_view body) {
    if (const auto kept = plans_.find(body); kept != plans_.end()) plans_.erase(kept);
}

}  // namespace quillmoor::platform::pg
