// What clients meet when the server goes away and comes back while their connections lie idle.
#include <gtest/gtest.h>

#include <chrono>

#include "cluster_facts.hpp"
#include "database/database.hpp"
#include "log_fixture.hpp"
#include "platform/pg/pool.hpp"

namespace quillmoor {
namespace {
using namespace std::chrono_literals;
using platform::pg::ConnectSettings;
using platform::pg::Pool;

// Whatever a test does, the server runs again for the next one.
class ServerRestart : public testing::LogDirFixture {
protected:
    // Runs even when a failed ASSERT leaves a test early, for example between stopServer and
    // startServer.
    void TearDown() override {
        testing::startServer();
        LogDirFixture::TearDown();
    }
};

// The pid names the server process behind the connection the pool used, so a changed pid means a
// different connection. A failed statement throws, which ends the test.
std::int64_t backendPid(Pool& pool) {
    auto result = pool.exec("select pg_backend_pid()");
    if (!result) throw std::runtime_error(result.error());
    return result.value().integer(0, 0).value();
}

TEST_F(ServerRestart, FirstStatementAfterARestartSucceedsOnANewConnection) {
    auto made = Pool::create(ConnectSettings{testing::adminConnInfo(), {}});
    ASSERT_TRUE(made.ok()) << made.error();
    auto& pool = *made.value();
    const auto before = backendPid(pool);
    // The connection must be back in the pool before the restart, so that the next statement meets
    // one whose server process is gone.
    ASSERT_EQ(pool.idleCount(), 1u);

    testing::restartServer();

    auto blocking = pool.exec("select pg_backend_pid()");
    ASSERT_TRUE(blocking.ok()) << blocking.error();
    EXPECT_NE(blocking.value().integer(0, 0).value(), before);

    testing::restartServer();

    // The same again through the overload that takes limits, here two seconds.
    auto bounded = pool.exec("select 1", Pool::ExecLimits{2000ms, -1});
    ASSERT_TRUE(bounded.ok()) << bounded.error();
    // One connection before the restarts and one after each: 1 + 2 = 3.
    EXPECT_EQ(pool.openedCount(), 3u);
}

TEST_F(ServerRestart, DatabaseHandleAnswersRightAfterARestart) {
    database::Database db = database::New(testing::clusterProfile("scram"));
    auto first = db.ConnUse();
    ASSERT_TRUE(first.ok()) << first.error();

    testing::restartServer();

    // No wait or retry in between: the first call after the restart has to succeed.
    auto gauge = db.ConnUse();
    ASSERT_TRUE(gauge.ok()) << gauge.error();
    EXPECT_EQ(gauge.value().I1, 100);
    auto sessions = db.UserSessions();
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_FALSE(sessions.value().empty());
}

TEST_F(ServerRestart, WhileTheServerIsDownStatementsFailAndRecoverOnceItIsBack) {
    auto made = Pool::create(ConnectSettings{testing::adminConnInfo(), {}});
    ASSERT_TRUE(made.ok()) << made.error();
    auto& pool = *made.value();
    // Leaves the pool with a connection made before the stop.
    ASSERT_TRUE(pool.exec("select 1").ok());

    testing::stopServer();
    for (const auto& limits : {Pool::ExecLimits{}, Pool::ExecLimits{500ms, -1}}) {
        auto down = pool.exec("select 1", limits);
        ASSERT_FALSE(down.ok());
        // This is the system's text for a missing socket file, so the error reported is that of
        // connecting anew, not of the lost connection.
        EXPECT_NE(down.error().find("No such file or directory"), std::string::npos) << down.error();
    }
    testing::startServer();

    // The same pool serves again; its earlier failures must not stick.
    auto back = pool.exec("select 1", Pool::ExecLimits{2000ms, -1});
    EXPECT_TRUE(back.ok()) << back.error();
}

}  // namespace
}  // namespace quillmoor
