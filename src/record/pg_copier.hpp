// Copying a recording file's new rows into a PostgreSQL database: every table the file has,
// found from the file itself, into tables of the same names in one schema, a `recording` column
// telling apart the recordings that share them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pg/connection.hpp"
#include "platform/pg/limits.hpp"
#include "platform/sys/result.hpp"
#include "record/file_tables.hpp"
#include "record/pg_copy_sql.hpp"
#include "record/pg_destination.hpp"
#include "record/sqlite.hpp"

namespace quillmoor::record {

/// What the `recordings` table says of one recording.
struct CopiedRecording {
    std::string id;  ///< a UUID, the `recording` value of every row copied
    std::string host, database, user;
    std::string file;      ///< the local recording file
    double startedAt = 0;  ///< Unix seconds
};

/// A fresh random (version 4) UUID for a recording.
std::string newRecordingId();

/// The copy of one recording file. Not thread-safe: one thread calls copy().
class PgCopier {
public:
    /// The default schema the copies go into.
    static constexpr const char* kDefaultSchema = "quillmoor";

    PgCopier(PgDestination destination, CopiedRecording recording, std::string schema = kDefaultSchema);
    ~PgCopier();
    PgCopier(const PgCopier&) = delete;
    PgCopier& operator=(const PgCopier&) = delete;

    struct Round {
        std::size_t rows = 0;  ///< rows copied
        bool more = false;     ///< some table had more new rows than one round takes
    };
    /// Copies, in one transaction, the rows committed to the file since the last round that
    /// succeeded (at most kRoundRows of each table): connecting first when not connected, making
    /// the schema, the tables and the columns the file has that the database lacks. How far each
    /// table got is kept in the database in the same transaction (table `shipped`), so a round
    /// that fails copies nothing and the next one starts where it did. The error has the
    /// password masked; a connection that failed is dropped and made again next time.
    platform::sys::Result<Round> copy(const platform::pg::ExecLimits& limits);

    /// The most rows of one table a round copies.
    static constexpr std::size_t kRoundRows = 5000;

    const PgDestination& destination() const { return destination_; }

private:
    platform::sys::Result<void> connect(const platform::pg::Deadline& deadline);
    platform::sys::Result<void> readTables();
    platform::sys::Result<void> makeTables(const platform::pg::Deadline& deadline);
    platform::sys::Result<std::size_t> copyTable(const FileTable& table,
                                                 const platform::pg::Deadline& deadline,
                                                 std::map<std::string, std::int64_t>& marks, bool& more);
    platform::sys::Result<platform::pg::QueryResult> run(
        const std::string& sql, const std::vector<std::optional<std::string>>& params,
        const platform::pg::Deadline& deadline);

    PgDestination destination_;
    CopiedRecording recording_;
    std::string schema_;
    DatabaseHandle file_;
    std::optional<platform::pg::Connection> conn_;
    std::vector<FileTable> tables_;
    std::optional<std::int64_t> tablesVersion_;  // the file's schema_version tables_ was read at
    bool tablesMade_ = false;                    // tables_ all exist in the database
    std::map<std::string, std::int64_t> marks_;  // table to the last rowid copied
};

}  // namespace quillmoor::record
