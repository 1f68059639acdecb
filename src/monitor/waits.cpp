// What the server waits on over the last minutes: the wait events of sessions, sample by sample.
#include "monitor/waits.hpp"

#include <algorithm>
#include <map>

namespace quillmoor::monitor {

// Keeps a sliding window of samples and works out the figures from it on demand. Adding a sample
// records one entry per active session, with "CPU" for a session that has no wait event, and drops
// samples that have grown too old. Samples stand in clock order, which the trimming from the front
// and the span both rely on. One without active sessions is kept too, and lowers the averages.
void WaitHistory::add(double epochSeconds, const std::vector<Backend>& backends) {
    // A clock that went back (a restored server, a new connection elsewhere) starts over.
    if (!samples_.empty() && epochSeconds < samples_.back().epoch) samples_.clear();
    Sample sample;
    sample.epoch = epochSeconds;
    for (const auto& b : backends) {
        if (b.state != "active") continue;
        if (b.waitEventType.empty())
            sample.waits.emplace_back("CPU", "");
        else
            sample.waits.emplace_back(b.waitEventType, b.waitEvent);
    }
    samples_.push_back(std::move(sample));
    while (!samples_.empty() && samples_.front().epoch < epochSeconds - window_) samples_.pop_front();
}

std::vector<WaitShare> WaitHistory::shares() const {
    std::map<std::pair<std::string, std::string>, std::pair<std::size_t, std::size_t>> seen;  // total, peak
    for (const auto& sample : samples_) {
        std::map<std::pair<std::string, std::string>, std::size_t> here;
        // Counted per sample first, because the peak is the most sessions in one sample and cannot
        // be found from the running total.
        for (const auto& w : sample.waits) ++here[w];
        for (const auto& [key, n] : here) {
            auto& [total, peak] = seen[key];
            total += n;
            peak = std::max(peak, n);
        }
    }
    std::vector<WaitShare> out;
    // Divides by all samples, also those without the event: 3 sessions over 2 samples give 1.5.
    // With no samples `seen` is empty, so nothing is divided by zero.
    for (const auto& [key, counts] : seen)
        out.push_back({key.first, key.second,
                       static_cast<double>(counts.first) / static_cast<double>(samples_.size()),
                       counts.second});
    // The map hands out its keys sorted, and a stable sort keeps that order among equal averages,
    // so ties come by type and then event.
    std::stable_sort(out.begin(), out.end(), [](const WaitShare& a, const WaitShare& b) {
        return a.averageSessions > b.averageSessions;
    });
    return out;
}

double WaitHistory::spanSeconds() const {
    return samples_.size() < 2 ? 0 : samples_.back().epoch - samples_.front().epoch;
}

}  // namespace quillmoor::monitor
