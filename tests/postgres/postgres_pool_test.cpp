// The connection pool against a running server: reuse, dropping bad connections, threads.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "cluster_facts.hpp"
#include "platform/pg/pool.hpp"

namespace quillmoor::platform::pg {
namespace {
using testing::adminConnInfo;

// A failure throws here because the ASSERT macros need a function returning void; gtest reports
// the exception as a failure of the calling test.
std::unique_ptr<Pool> adminPool(std::size_t maxIdle = 4) {
    auto pool = Pool::create(ConnectSettings{adminConnInfo(), {}}, maxIdle);
    if (!pool) throw std::runtime_error(pool.error());
    return std::move(pool).value();
}

// PostgreSQL serves each session from a process of its own, so the same pid from two calls means
// the same connection was reused. The query goes through the pool and may itself open a
// connection.
std::int64_t backendPid(Pool& pool) {
    auto result = pool.exec("select pg_backend_pid()");
    if (!result) throw std::runtime_error(result.error());
    return result.value().integer(0, 0).value();
}

TEST(Pool, MakingThePoolConnectsToNothing) {
    auto pool = Pool::create(ConnectSettings{"host='/nonexistent-dir' port=5432", {}});
    ASSERT_TRUE(pool.ok()) << pool.error();
    // Checked before the first statement, since that statement is what tries to connect.
    EXPECT_EQ(pool.value()->openedCount(), 0u);
    auto result = pool.value()->exec("select 1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "connection to server on socket \"/nonexistent-dir/.s.PGSQL.5432\" failed: No such file or "
              "directory\n"
              "\tIs the server running locally and accepting connections on that socket?");
}

TEST(Pool, StatementsInARowShareOneConnection) {
    auto pool = adminPool();
    const auto first = backendPid(*pool);
    EXPECT_EQ(pool->idleCount(), 1u);
    EXPECT_EQ(backendPid(*pool), first);
    EXPECT_EQ(pool->openedCount(), 1u);
}

TEST(Pool, ServerErrorKeepsTheConnectionForReuse) {
    auto pool = adminPool();
    const auto pid = backendPid(*pool);
    // Outside a transaction block this error ends only the statement; the session stays usable.
    auto bad = pool->exec("select 1/0");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "ERROR:  division by zero");
    EXPECT_EQ(backendPid(*pool), pid);
}

TEST(Pool, ConnectionBrokenByItsStatementIsDroppedAndTheNextStatementOpensAnother) {
    auto pool = adminPool();
    const auto pid = backendPid(*pool);
    auto broken = pool->exec("select pg_terminate_backend(pg_backend_pid())");
    ASSERT_FALSE(broken.ok());
    // The fragment matches both "terminating" and "terminated", as the message may come from the
    // server or from libpq.
    EXPECT_NE(broken.error().find("terminat"), std::string::npos) << broken.error();
    EXPECT_EQ(pool->idleCount(), 0u);

    const auto next = backendPid(*pool);
    EXPECT_NE(next, pid);
    // The count covers connections opened so far, including the dropped one: the broken connection
    // and its replacement make 2.
    EXPECT_EQ(pool->openedCount(), 2u);
}

TEST(Pool, IdleConnectionTheServerEndedIsNotUsed) {
    auto pool = adminPool();
    // A second pool does the killing, so that the first pool's connection lies idle while its
    // session ends.
    auto killer = adminPool();
    const auto pid = backendPid(*pool);
    // With the 5000 ms timeout the call waits for the process to be gone before it answers true.
    // Without it, the next statement could run before the session had ended.
    auto killed = killer->exec("select pg_terminate_backend(" + std::to_string(pid) + ", 5000)");
    ASSERT_TRUE(killed.ok()) << killed.error();
    ASSERT_EQ(killed.value().text(0, 0).value(), "t");
    // The dead connection still counts as idle, so the next statement has to deal with it.
    ASSERT_EQ(pool->idleCount(), 1u);

    // The first statement after the server ended the session succeeds, on a new connection.
    auto next = pool->exec("select pg_backend_pid()");
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_NE(next.value().integer(0, 0).value(), pid);
    EXPECT_EQ(pool->openedCount(), 2u);
}

TEST(Pool, ConnectionLeftInATransactionIsNotReused) {
    auto pool = adminPool();
    const auto pid = backendPid(*pool);
    // The statement succeeds but leaves its session inside an open transaction, which later
    // statements would join if the connection were reused.
    ASSERT_TRUE(pool->exec("begin").ok());
    EXPECT_EQ(pool->idleCount(), 0u);
    const auto next = backendPid(*pool);
    EXPECT_NE(next, pid);
    // The server ends the closed session a moment after the client hangs up.
    const std::string gone = "select count(*) = 0 from pg_stat_activity where pid = " + std::to_string(pid);
    bool closed = false;
    // Up to 200 tries with 10 ms pauses give the server about two seconds.
    for (int attempt = 0; attempt < 200 && !closed; ++attempt) {
        auto status = pool->exec(gone);
        ASSERT_TRUE(status.ok()) << status.error();
        closed = status.value().text(0, 0).value() == "t";
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(closed) << "the dropped connection was not closed";
}

TEST(Pool, ManyThreadsEachGetTheirOwnAnswers) {
    constexpr int threads = 8;
    constexpr int rounds = 10;
    constexpr std::size_t maxIdle = 3;
    auto pool = adminPool(maxIdle);
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::string> failures(threads);
    std::vector<std::set<std::int64_t>> pids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Unique to thread and round: thread 3 in round 7 expects 3007, so an answer meant
                // for another statement shows up.
                const std::int64_t token = t * 1000 + r;
                // The sleep keeps statements overlapping, so that several connections are needed.
                auto result =
                    pool->exec("select " + std::to_string(token) + ", pg_backend_pid(), pg_sleep(0.005)");
                if (!result) {
                    failures[t] = result.error();
                    return;
                }
                if (result.value().integer(0, 0).value() != token) failures[t] = "wrong answer";
                pids[t].insert(result.value().integer(0, 1).value());
            }
        });
    }
    // The results are read only after every worker has finished.
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    std::set<std::int64_t> all;
    for (const auto& p : pids) all.insert(p.begin(), p.end());
    EXPECT_GT(all.size(), 1u);
    EXPECT_LE(all.size(), pool->openedCount());
    // At most one new connection per statement: 8 threads times 10 rounds allow 80.
    EXPECT_LE(pool->openedCount(), static_cast<std::size_t>(threads * rounds));
    EXPECT_LE(pool->idleCount(), maxIdle);
}

}  // namespace
}  // namespace quillmoor::platform::pg
