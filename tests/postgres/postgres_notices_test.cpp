// What the server says besides its answers, against a running server: notices and warnings
// never reach standard error (the terminal), and errors come back with their kind and SQLSTATE,
// a refused login among them, which the live view's sampler does not hammer.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "captured_output.hpp"
#include "cluster_facts.hpp"
#include "database/database.hpp"
#include "live/sampler.hpp"
#include "live/source.hpp"
#include "manual_clock.hpp"
#include "platform/pg/pool.hpp"

namespace quillmoor::testing {
namespace {

namespace pg = platform::pg;
using platform::sys::ErrorKind;
using namespace std::chrono_literals;

std::unique_ptr<pg::Pool> poolFor(const std::string& conninfo) {
    auto pool = pg::Pool::create(pg::ConnectSettings{conninfo, {}});
    if (!pool) throw std::runtime_error(pool.error());
    return std::move(pool).value();
}

// A notice whose text would retitle the terminal, write its clipboard and clear it.
const std::string kHostileNotice = "\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[2J";
const std::string kHostileDo =
    "DO $$BEGIN RAISE NOTICE E'\\x1b]0;owned\\x07\\x1b]52;c;aGk=\\x07\\x1b[2J'; "
    "RAISE WARNING 'second'; END$$";

TEST(ServerNotices, ANoticeIsKeptWithItsResultAndNothingIsWrittenOnStandardError) {
    auto pool = poolFor(adminConnInfo());
    CapturedFd err(STDERR_FILENO);
    auto plain = pool->exec(kHostileDo);
    auto bounded = pool->exec(kHostileDo, pg::ExecLimits{5000ms, -1});
    EXPECT_EQ(err.text(), "");
    for (const auto* result : {&plain, &bounded}) {
        ASSERT_TRUE(result->ok()) << result->error();
        ASSERT_EQ(result->value().notices().size(), 2u);
        EXPECT_EQ(result->value().notices()[0].text, "NOTICE:  " + kHostileNotice);
        EXPECT_EQ(result->value().notices()[0].severity, "NOTICE");
        EXPECT_EQ(result->value().notices()[1].text, "WARNING:  second");
        EXPECT_EQ(result->value().notices()[1].severity, "WARNING");
    }
    auto next = pool->exec("select 1");  // notices belong to the statement that drew them
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(next.value().notices().empty());
}

TEST(ServerNotices, ADatabaseSetToSendItsDebugMessagesWritesNothingOnStandardError) {
    auto admin = poolFor(adminConnInfo());
    ASSERT_TRUE(admin->exec("DROP DATABASE IF EXISTS qm_noisy").ok());
    ASSERT_TRUE(admin->exec("CREATE DATABASE qm_noisy").ok());
    ASSERT_TRUE(admin->exec("ALTER DATABASE qm_noisy SET client_min_messages = debug5").ok());
    {
        auto noisy = poolFor(adminConnInfo() + " dbname=qm_noisy");
        CapturedFd err(STDERR_FILENO);
        auto first = noisy->exec("select 1");
        auto bounded = noisy->exec("select 2", pg::ExecLimits{5000ms, -1});
        EXPECT_EQ(err.text(), "");
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(bounded.ok()) << bounded.error();
        // The server did send them: the statement brought its debug messages along.
        EXPECT_FALSE(first.value().notices().empty());
    }
    EXPECT_TRUE(admin->exec("DROP DATABASE qm_noisy WITH (FORCE)").ok());
}

TEST(ErrorKinds, EachFailureSaysWhatKindItIs) {
    auto admin = poolFor(adminConnInfo());
    auto division = admin->exec("select 1/0");
    ASSERT_FALSE(division.ok());
    EXPECT_EQ(division.errorKind(), ErrorKind::Server);
    EXPECT_EQ(division.fault().sqlstate, "22012");
    EXPECT_EQ(division.error(), "ERROR:  division by zero");

    auto slow = admin->exec("select pg_sleep(5)", pg::ExecLimits{100ms, -1});
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.errorKind(), ErrorKind::Timeout);
    EXPECT_EQ(slow.error(), "timed out after 100 ms");

    auto killed = admin->exec("select pg_terminate_backend(pg_backend_pid())");
    ASSERT_FALSE(killed.ok());
    EXPECT_EQ(killed.errorKind(), ErrorKind::Connection);

    auto cell = admin->exec("select null::text");
    ASSERT_TRUE(cell.ok()) << cell.error();
    EXPECT_EQ(cell.value().text(0, 0).errorKind(), ErrorKind::Decoding);

    auto nowhere = poolFor("host='/nonexistent-dir' port=5432")->exec("select 1");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.errorKind(), ErrorKind::Connection);
}

TEST(ErrorKinds, AWrongPasswordIsARefusedLoginWhateverTheMethod) {
    for (const std::string role : {"scram", "md5", "plain"}) {
        const std::string conninfo = "host='" + clusterFact("socket_dir") +
                                     "' port=5432 dbname=postgres user=qm_" + role +
                                     " password=wrong sslmode=disable";
        auto pool = poolFor(conninfo);
        for (auto limits : {pg::ExecLimits{}, pg::ExecLimits{5000ms, -1}}) {
            auto refused =
                limits.timeout.count() == 0 ? pool->exec("select 1") : pool->exec("select 1", limits);
            ASSERT_FALSE(refused.ok()) << role;
            EXPECT_EQ(refused.errorKind(), ErrorKind::LoginRefused) << role << ": " << refused.error();
            EXPECT_NE(refused.error().find("password authentication failed"), std::string::npos)
                << refused.error();
        }
    }
}

TEST(ErrorKinds, AFailedConnectionIsARefusedLoginOnlyWhenThePasswordWasAskedFor) {
    const std::string socket = "host='" + clusterFact("socket_dir") + "' port=5432 sslmode=disable ";
    const struct {
        std::string conninfo;
        ErrorKind kind;
    } cases[] = {
        // The password was taken, then the database refused: retrying soon would fail the same way.
        {socket + "user=qm_scram password=scram-pw dbname=qm_no_such_db", ErrorKind::LoginRefused},
        // No password was asked for (the administrator's socket rule).
        {adminConnInfo() + " dbname=qm_no_such_db", ErrorKind::Connection},
    };
    for (const auto& c : cases) {
        auto failed = poolFor(c.conninfo)->exec("select 1");
        ASSERT_FALSE(failed.ok()) << c.conninfo;
        EXPECT_EQ(failed.errorKind(), c.kind) << failed.error();
        EXPECT_NE(failed.error().find("qm_no_such_db"), std::string::npos) << failed.error();
    }
}

TEST(LiveRequestsOnAServer, ACancelOfAPidThatHasGoneSendsNothingAndSaysNothingOnStandardError) {
    database::Database db = database::New(clusterProfile("scram"));
    const auto request = live::poolRequests(db);
    CapturedFd err(STDERR_FILENO);
    auto outcome = request({live::BackendRequestKind::Cancel, 2147483647, "ghost"}, {5000ms, -1});
    EXPECT_EQ(err.text(), "");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_FALSE(outcome.value().signalled);
    EXPECT_TRUE(outcome.value().notices.empty());
}

TEST(LiveRequestsOnAServer,
     ACancelOfAProcessThatIsNoBackendBringsTheServersWarningAndNothingOnStandardError) {
    database::Database db = database::New(clusterProfile("scram"));
    // The checkpointer is listed with the backends but takes no cancel. Its type is hidden from
    // the role; its identity is taken as the role sees it.
    auto found = poolFor(adminConnInfo() + " dbname=postgres")
                     ->exec("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'");
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_EQ(found.value().rowCount(), 1);
    auto row = db.conn().exec(
        "SELECT pid, (extract(epoch FROM backend_start) * 1000000)::int8, usesysid::int8 "
        "FROM pg_stat_get_activity(" +
        found.value().text(0, 0).value() + ")");
    ASSERT_TRUE(row.ok()) << row.error();
    ASSERT_EQ(row.value().rowCount(), 1);
    const auto optional = [&](int column) -> std::optional<std::int64_t> {
        if (row.value().isNull(0, column)) return std::nullopt;
        return row.value().integer(0, column).value();
    };
    const std::int64_t pid = row.value().integer(0, 0).value();
    const auto request = live::poolRequests(db);
    CapturedFd err(STDERR_FILENO);
    auto outcome =
        request({live::BackendRequestKind::Cancel, pid, "", optional(1), optional(2)}, {5000ms, -1});
    EXPECT_EQ(err.text(), "");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_FALSE(outcome.value().signalled);
    ASSERT_EQ(outcome.value().notices.size(), 1u);
    EXPECT_EQ(outcome.value().notices[0],
              "WARNING:  PID " + std::to_string(pid) + " is not a PostgreSQL backend process");
}

TEST(LiveSamplerOnAServer, ARefusedLoginIsRetriedOnlyAfterAGrowingWaitOrOnR) {
    auto profile = clusterProfile("scram");
    profile.Secret = "wrong";
    database::Database db = database::New(profile);
    ManualClock clock;
    live::Sampler sampler(live::poolSampler(db), live::poolRequests(db), clock);
    // The login is bounded by the statement's time, half the interval: at 2 s a login that a
    // loaded machine (or a sanitizer) slows past 1 s comes back a time-out, which is retried on
    // the interval, not a refusal. At 6 s it has 3 s.
    ASSERT_TRUE(sampler.start(6, false).ok());

    const auto attempt = [&sampler] {
        live::SamplerMail got;
        while (!got.sample) {
            pollfd p{sampler.wakeFd(), POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) throw std::runtime_error("no sample came");
            got = sampler.take();
        }
        return got;
    };
    auto mail = attempt();
    ASSERT_FALSE(mail.sample->ok());
    EXPECT_EQ(mail.sample->errorKind(), ErrorKind::LoginRefused) << mail.sample->error();
    EXPECT_EQ(mail.sample->error().find("wrong"), std::string::npos) << "the password is masked";
    EXPECT_TRUE(mail.backingOff);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_EQ(*mail.nextSample, clock.now() + 12s);

    clock.advance(12s);
    mail = attempt();
    EXPECT_EQ(*mail.nextSample, clock.now() + 24s);

    sampler.sampleNow();  // r
    mail = attempt();
    EXPECT_EQ(mail.sample->errorKind(), ErrorKind::LoginRefused);
    EXPECT_EQ(*mail.nextSample, clock.now() + 48s);
    sampler.stop();
}

}  // namespace
}  // namespace quillmoor::testing
