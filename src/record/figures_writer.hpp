// Writing the other tabs' figures of a sample into a recording: whatever parts were read with
// it, the top statements as a change since the sample before.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "monitor/tab_figures.hpp"
#include "record/dictionary.hpp"
#include "record/sqlite.hpp"

namespace quillmoor::record {

/// What tells one statement's counters from another's, as the extension keys them.
using StatementKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, bool>;
StatementKey statementKey(const monitor::StatementStat& s);

/// Called for every sample in order, by the recorder's thread.
class FiguresWriter {
public:
    FiguresWriter(sqlite3* db, Dictionary& names, Dictionary& texts);
    bool prepared() const;
    /// Writes what `figures` holds for sample `sample`; none: the sample read no tab figures.
    /// False when a write failed.
    bool write(std::int64_t sample, const monitor::TabFigures* figures);

private:
    bool writeStatements(std::int64_t sample, const monitor::StatementsSample& statements);
    bool writeReplication(std::int64_t sample, const monitor::ReplicationSample& r);
    bool writeWraparound(std::int64_t sample, const monitor::WraparoundSample& w);
    std::int64_t name(const std::string& value);
    std::int64_t text(const std::string& value);

    Dictionary& names_;
    Dictionary& texts_;
    bool lookupFailed_ = false;
    std::unique_ptr<Statement> tabSample_, error_, lock_, statement_, statementEnd_, progress_, replication_,
        sender_, slot_, wraparound_, age_;
    // The statements of the sample before, when it read them: what a change is measured from.
    std::map<StatementKey, monitor::StatementStat> statements_;
    bool statementsBefore_ = false;
};

}  // namespace quillmoor::record
