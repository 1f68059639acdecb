// Reading the other tabs' figures back from a recording: each sample's as it was read, the top
// statements rebuilt from the changes written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/tab_figures.hpp"
#include "record/figures_writer.hpp"
#include "record/sqlite.hpp"

namespace quillmoor::record {

/// Every sample's tab figures, read into memory when the recording opens.
class FiguresReader {
public:
    /// Reads them; `ids` are the samples' ids, oldest first. False with `error` set on a failure.
    bool load(sqlite3* db, const std::vector<std::int64_t>& ids, std::string& error);
    /// The figures read with sample `id`; none when it read none (no such tab showed then).
    std::shared_ptr<const monitor::TabFigures> at(std::int64_t id) const;

private:
    struct TabRow {
        bool locks = false, statements = false, progress = false, replication = false, wraparound = false;
        double statementsEpoch = 0, progressEpoch = 0;
        std::size_t limit = 0;
        std::string note;
        std::vector<std::string> errors;
        std::int64_t runStart = 0;  ///< the first sample of the unbroken run of statement readings
    };
    struct StatementRow {
        std::int64_t sample = 0;
        monitor::StatementStat stat;
    };
    std::vector<monitor::StatementStat> statementsAt(std::int64_t id, std::int64_t runStart) const;

    std::map<std::int64_t, TabRow> tabs_;
    std::map<std::int64_t, std::vector<monitor::LockInfo>> locks_;
    std::map<std::int64_t, std::vector<monitor::Progress>> progress_;
    std::map<std::int64_t, monitor::ReplicationSample> replication_;
    std::map<std::int64_t, monitor::WraparoundSample> wraparound_;
    std::map<StatementKey, std::vector<StatementRow>> statements_;  // by sample
    std::map<StatementKey, std::vector<std::int64_t>> statementEnds_;
};

}  // namespace quillmoor::record
