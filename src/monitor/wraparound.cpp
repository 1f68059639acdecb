// How close the server is to transaction-ID wraparound, and what holds the horizon back.
#include "monitor/wraparound.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"

namespace quillmoor::monitor {

namespace sys = platform::sys;

namespace {

// Fetches all the ages with one statement and sorts its rows into a sample. The branches of the
// union share the same columns, and the first one carries a kind number that tells the reading
// loop which field the row fills. These constants must therefore match the numbers written in the
// SQL text. Grading an age is separate and needs only the two numbers it is given.
constexpr std::int64_t headerRow = 0;
constexpr std::int64_t databaseRow = 1;
constexpr std::int64_t tableRow = 2;
constexpr std::int64_t backendRow = 3;
constexpr std::int64_t slotRow = 4;
constexpr std::int64_t preparedRow = 5;
// Must change together with every branch of the union, which all need the same number of columns.
constexpr int wraparoundColumns = 5;

}  // namespace

// The alarm is tested first, so a high freeze age cannot hide it. Both bounds are inclusive: the
// alarm starts at exactly 2,000,000,000 / 4 * 3 = 1,500,000,000.
AgeLevel ageLevel(std::int64_t age, std::int64_t freezeMaxAge) {
    if (age >= kWraparoundLimit / 4 * 3) return AgeLevel::Alarm;
    if (age >= freezeMaxAge) return AgeLevel::Warning;
    return AgeLevel::Fine;
}

// Branches with their own ORDER BY and LIMIT need the parentheses, or these would apply to the
// whole union. The backend, slot and prepared branches give one row at most, and none when nothing
// of that kind holds an ID. In PostgreSQL greatest skips NULLs, so a slot with only one of its two
// IDs still has an age.
std::string wraparoundStatement(std::size_t tableLimit, std::chrono::milliseconds timeout) {
    // Columns: kind, age, a second integer, a name, a second name.
    return prologue(timeout) +
           "SELECT 0, current_setting('autovacuum_freeze_max_age')::int8, NULL::int8, NULL::text, NULL::text "
           "UNION ALL "
           "(SELECT 3, age(backend_xmin)::int8, pid::int8, NULL, NULL FROM pg_stat_get_activity(NULL) "
           "WHERE backend_xmin IS NOT NULL ORDER BY age(backend_xmin) DESC LIMIT 1) "
           "UNION ALL "
           "(SELECT 4, greatest(age(xmin), age(catalog_xmin))::int8, NULL, slot_name::text, NULL "
           "FROM pg_replication_slots WHERE xmin IS NOT NULL OR catalog_xmin IS NOT NULL "
           "ORDER BY 2 DESC LIMIT 1) "
           "UNION ALL "
           "(SELECT 5, age(transaction)::int8, NULL, gid, NULL FROM pg_prepared_xacts "
           "ORDER BY 2 DESC LIMIT 1) "
           "UNION ALL "
           "SELECT 1, age(datfrozenxid)::int8, NULL, datname::text, NULL FROM pg_database "
           "UNION ALL "
           "(SELECT 2, age(c.relfrozenxid)::int8, NULL, n.nspname::text || '.' || c.relname::text, NULL "
           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "WHERE c.relkind IN ('r', 'm', 't') AND c.relfrozenxid <> '0' "
           "ORDER BY 2 DESC LIMIT " +
           std::to_string(tableLimit) + ")";
}

sys::Result<WraparoundSample> sampleWraparound(const Exec& exec, std::size_t tableLimit,
                                               std::chrono::milliseconds timeout) {
    using R = sys::Result<WraparoundSample>;
    auto result = exec(wraparoundStatement(tableLimit, timeout));
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    // Checked before any row is read, because the loop picks columns by position.
    if (rows.columnCount() != wraparoundColumns)
        return R::failure("the wraparound sample has " + std::to_string(rows.columnCount()) +
                          " columns, not " + std::to_string(wraparoundColumns));
    WraparoundSample sample;
    // UNION ALL promises no order of rows, so each is handled by its kind and not by its place.
    for (int row = 0; row < rows.rowCount(); ++row) {
        RowReader in(rows, row);
        const std::int64_t kind = in.integer(0);
        const std::int64_t age = in.integer(1);
        switch (kind) {
            case headerRow:
                sample.freezeMaxAge = age;
                break;
            case databaseRow:
                sample.databases.push_back({in.text(3), age});
                break;
            case tableRow:
                sample.tables.push_back({in.text(3), age});
                break;
            case backendRow:
                // Stays empty when no such row came, which tells "nothing holds the horizon" apart
                // from an age of 0.
                sample.oldestBackendXminAge = age;
                sample.oldestBackendPid = in.integer(2);
                break;
            case slotRow:
                sample.oldestSlotXminAge = age;
                sample.oldestSlot = in.text(3);
                break;
            case preparedRow:
                sample.oldestPreparedAge = age;
                break;
            default:
                // The message counts rows from one, the loop from zero.
                return R::failure("row " + std::to_string(row + 1) + ": unknown kind " +
                                  std::to_string(kind));
        }
        // One check covers all the reads of this row. A bad value may already be in the sample by
        // now, but the failure discards the sample as a whole.
        if (in.error()) return R::failure(*in.error());
    }
    // The databases are not ordered in the SQL, and the order inside the table branch is not
    // promised after the union, so both lists are sorted here.
    auto oldestFirst = [](const XidAge& a, const XidAge& b) { return a.age > b.age; };
    std::stable_sort(sample.databases.begin(), sample.databases.end(), oldestFirst);
    std::stable_sort(sample.tables.begin(), sample.tables.end(), oldestFirst);
    return R::success(std::move(sample));
}

}  // namespace quillmoor::monitor
