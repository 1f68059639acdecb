// Reading a recording back: every sample rebuilt into the snapshot record the live view draws,
// so every screen works on recorded figures unchanged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/snapshot.hpp"
#include "platform/sys/result.hpp"
#include "record/figures_reader.hpp"
#include "record/recorder.hpp"
#include "record/sqlite.hpp"

namespace quillmoor::record {

/// An open recording. Opening reads the samples' figures and every session row into memory;
/// a sample is then rebuilt without a statement but for the query texts it shows.
class Replay {
public:
    /// Opens `path` read-only; the error says why not (missing, not a recording, another format).
    static platform::sys::Result<std::unique_ptr<Replay>> open(const std::string& path);
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    /// What the recording says it is of.
    const RecordingTarget& target() const { return target_; }
    /// The number of samples; there is at least one.
    std::size_t size() const { return samples_.size(); }
    /// When sample i was taken.
    std::chrono::system_clock::time_point takenAt(std::size_t i) const;
    /// The first sample taken at or after `at`, or the last one.
    std::size_t indexAt(std::chrono::system_clock::time_point at) const;
    /// Sample i as the live view saw it (the disk and tab figures only if they were read with
    /// it); without its sessions and tab figures when `withSessions` is false (for figures only).
    monitor::Snapshot at(std::size_t i, bool withSessions = true);
    /// Sample i's sessions without their query texts, for what is counted from them.
    std::vector<monitor::Backend> backendsAt(std::size_t i);
    /// The other tabs' figures read with sample i; none when no such tab showed then (and for a
    /// recording of the first format, which kept none).
    std::shared_ptr<const monitor::TabFigures> figuresAt(std::size_t i) const;
    /// The latest sample at or before i that has disk figures.
    std::optional<std::size_t> diskAtOrBefore(std::size_t i) const;
    /// The first sample with disk figures.
    std::optional<std::size_t> firstDisk() const;

private:
    struct SampleRow {
        std::int64_t id = 0;
        double takenAt = 0, serverEpoch = 0;
        std::int64_t tookUs = 0, uptime = 0, used = 0, max = 0, reserved = 0;
        std::string version;
        bool standby = false;
        std::optional<std::int64_t> databaseBytes;
        bool hasDisk = false;
        std::optional<monitor::ServerTotals> totals;
        std::optional<double> replicationLag;
    };
    struct SessionRow {
        std::int64_t sample = 0;
        monitor::Backend backend;  // without its duration and query text
        std::optional<double> startedAt;
        std::int64_t query = 0;
    };

    explicit Replay(DatabaseHandle db);
    bool load(std::string& error);
    const std::string& text(std::int64_t id);
    std::vector<monitor::Backend> backends(const SampleRow& r, bool withTexts);

    DatabaseHandle db_;
    RecordingTarget target_;
    std::vector<SampleRow> samples_;
    std::map<std::int64_t, std::vector<SessionRow>> sessions_;        // pid to its rows, by sample
    std::map<std::int64_t, std::vector<std::int64_t>> ends_;          // pid to the samples it was gone at
    std::map<std::int64_t, std::vector<monitor::UserStates>> users_;  // sample to the counts set there
    std::map<std::int64_t, std::vector<monitor::DatabaseStat>> databases_;
    std::map<std::int64_t, std::vector<monitor::TableStat>> tables_;
    std::map<std::int64_t, std::string> texts_;  // read on first use
    std::unique_ptr<Statement> textQuery_;
    FiguresReader figures_;
};

}  // namespace quillmoor::record
