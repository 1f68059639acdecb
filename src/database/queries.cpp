// The two monitoring queries, over any way of running a statement.
#include "database/queries.hpp"

#include <string>

#include "logger/logger.hpp"

namespace quillmoor::database {
namespace sys = platform::sys;

namespace {

// The single integer in the first column of the first row.
sys::Result<std::int64_t> firstInteger(const platform::pg::QueryResult& result) {
    if (result.rowCount() == 0) return sys::Result<std::int64_t>::failure("no rows in result set");
    return result.integer(0, 0);
}

}  // namespace

sys::Result<std::vector<model::Session>> userSessions(const RunStatement& run) {
    using R = sys::Result<std::vector<model::Session>>;
    auto result = run(sessionsStatement);
    if (!result) return R::failure(result.error());
    const platform::pg::QueryResult& rows = result.value();

    std::vector<model::Session> sessions;
    for (int row = 0; row < rows.rowCount(); ++row) {
        model::Session session;
        auto name = rows.text(row, 0);
        auto count = rows.integer(row, 1);
        if (name) session.Username = name.value();
        if (count) session.Count = count.value();
        // The entry goes out whether or not the row read cleanly, with what the read produced.
        logger::Lgr(logger::Log{"info",
                                {{"session", session.Count}, {"users", session.Username}},
                                " count " + session.Username + " users on host"});
        if (!name) return R::failure(name.error());
        if (!count) return R::failure(count.error());
        sessions.push_back(std::move(session));
    }
    return R::success(std::move(sessions));
}

sys::Result<model::Guage> connUse(const RunStatement& run) {
    using R = sys::Result<model::Guage>;
    model::Guage gauge;

    auto backends = run(backendsStatement);
    if (!backends) return R::failure(backends.error());
    auto inUse = firstInteger(backends.value());
    if (!inUse) return R::failure(inUse.error());
    gauge.I = inUse.value();

    auto limitResult = run(limitStatement);
    if (!limitResult) return R::failure(limitResult.error());
    auto limit = firstInteger(limitResult.value());
    if (!limit) return R::failure(limit.error());
    gauge.I1 = limit.value();

    return R::success(gauge);
}

}  // namespace quillmoor::database
