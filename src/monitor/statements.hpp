// What the server spends its time on: the top statements of pg_stat_statements and their rates.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// Whether the connected database can give its statements, and what to do when it cannot.
struct StatementsSource {
    enum class State { Ready, NotLoaded, NotInstalled };
    State state = State::NotInstalled;
    std::string schema;  ///< the extension's schema, when installed
    bool operator==(const StatementsSource&) const = default;
};

/// The statement that finds out.
std::string statementsSourceStatement(std::chrono::milliseconds timeout);

/// Finds out; an error is the client's or server's text.
platform::sys::Result<StatementsSource> findStatementsSource(const Exec& exec,
                                                             std::chrono::milliseconds timeout);

/// One line of the text to show when the statements cannot be read, saying how to add them.
std::string statementsAdvice(const StatementsSource& source);

/// One statement's cumulative counters, as the extension keeps them.
struct StatementStat {
    std::int64_t queryId = 0;
    std::int64_t userId = 0;
    std::int64_t databaseId = 0;
    bool topLevel = true;
    std::string user, database;
    std::string query;  ///< raw, cut by this program to the list's length
    std::int64_t calls = 0;
    double totalMs = 0;
    std::int64_t rows = 0;
    std::int64_t sharedHit = 0, sharedRead = 0;
    std::int64_t tempBlocks = 0;  ///< read and written
    bool operator==(const StatementStat&) const = default;
};

/// One reading of the top statements.
struct StatementsSample {
    double serverEpochSeconds = 0;
    std::size_t limit = 0;  ///< how many rows were asked for: a shorter list is the whole of it
    std::vector<StatementStat> statements;
    bool operator==(const StatementsSample&) const = default;
};

/// The statement that reads them: the `limit` with the most total time, for a server of this
/// version (`server_version_num`; 12 names the time columns differently, 14 adds the top level).
std::string topStatementsStatement(const StatementsSource& source, int serverVersionNum, std::size_t limit,
                                   std::size_t textLimit, std::chrono::milliseconds timeout,
                                   bool withTexts = true);

/// Reads them.
platform::sys::Result<StatementsSample> sampleStatements(const Exec& exec, const StatementsSource& source,
                                                         int serverVersionNum, std::size_t limit,
                                                         std::chrono::milliseconds timeout);

/// What one statement did between two readings, per second of the server's clock.
struct StatementRate {
    StatementStat now;  ///< its counters at the later reading
    double callsPerSecond = 0;
    double timeMsPerSecond = 0;    ///< server time spent on it
    std::optional<double> meanMs;  ///< per call over the interval; none without a call
    double rowsPerSecond = 0;
    double hitPerSecond = 0, readPerSecond = 0, tempPerSecond = 0;
};

/// The statements of `current` with a known change since `previous`, most time first. A
/// statement missing from `previous` counts from zero only when `previous` held the whole list;
/// a counter that went down (a reset) gives no rate.
std::vector<StatementRate> statementRates(const StatementsSample& previous, const StatementsSample& current);

}  // namespace quillmoor::monitor
