// Statements with a time-out or a cancel descriptor against a running server and against hosts
// that never answer: they give up in time, and leave no busy backend behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cluster_facts.hpp"
#include "platform/pg/pool.hpp"

namespace quillmoor::platform::pg {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::adminConnInfo;

// Creating a pool opens no connection: a silent or missing host shows up only at the first exec,
// and some tests rely on openedCount staying at zero.
std::unique_ptr<Pool> makePool(const std::string& conninfo) {
    auto pool = Pool::create(ConnectSettings{conninfo, {}});
    if (!pool) throw std::runtime_error(pool.error());
    return std::move(pool).value();
}

// The cast cuts off fractions, so 199.9 ms counts as 199 and fails a lower bound of 200 ms.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Sessions still running the statement that carries `marker`, polled for a while: the server
// ends a cancelled statement a moment after the request arrives.
bool statementEnds(const std::string& marker) {
    // A pool of its own keeps this polling from changing the idle and opened counts of the pool
    // under test.
    auto admin = makePool(adminConnInfo());
    // The polling query contains the marker in its own text, so its own backend has to be excluded
    // or the count would never reach zero.
    const std::string sql = "select count(*) from pg_stat_activity where state = 'active' and query like '%" +
                            marker + "%' and pid <> pg_backend_pid()";
    // A hundred attempts 10 ms apart give the server about a second, plus the time of the queries
    // themselves.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto running = admin->exec(sql);
        if (!running) throw std::runtime_error(running.error());
        if (running.value().integer(0, 0).value() == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct Pipe {
    // The value -1 marks an end that is not open. A test that closes the write end itself must set
    // it back to -1, or the destructor would close that number a second time.
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        ::close(read);
        if (write >= 0) ::close(write);
    }
};

TEST(ExecLimits, StatementWithinItsTimeOutGivesItsResultAndKeepsTheConnection) {
    auto pool = makePool(adminConnInfo());
    // Nothing is written and the write end stays open, so the read end never becomes readable:
    // both limits are set and neither takes effect.
    Pipe never;
    auto result = pool->exec("select 42", Pool::ExecLimits{2000ms, never.read});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().integer(0, 0).value(), 42);
    EXPECT_EQ(pool->idleCount(), 1u);
    // The connection works afterwards for blocking statements too.
    auto again = pool->exec("select 7");
    ASSERT_TRUE(again.ok()) << again.error();
    // Still one connection opened in total, so the second statement ran on the one the first had
    // given back.
    EXPECT_EQ(pool->openedCount(), 1u);
}

TEST(ExecLimits, ServerErrorIsTheServersAndKeepsTheConnection) {
    auto pool = makePool(adminConnInfo());
    auto result = pool->exec("select 1/0", Pool::ExecLimits{2000ms, -1});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "ERROR:  division by zero");
    // An error reported by the server leaves the connection usable, so it returns to the pool,
    // unlike one abandoned after a time-out or a cancel.
    EXPECT_EQ(pool->idleCount(), 1u);
}

TEST(ExecLimits, SlowStatementTimesOutPromptlyAndIsCancelledOnTheServer) {
    auto pool = makePool(adminConnInfo());
    ASSERT_TRUE(pool->exec("select 1").ok());  // a pooled connection, as the live view has
    const auto start = Clock::now();
    // The trailing SQL comment carries the marker into the query text of pg_stat_activity, where
    // statementEnds looks for it.
    auto result = pool->exec("select pg_sleep(5) -- qm-timeout-marker", Pool::ExecLimits{200ms, -1});
    const auto took = since(start);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "timed out after 200 ms");
    // The limit must be neither cut short nor overrun by 100 ms or more; the full sleep would take
    // five seconds.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 300ms);
    EXPECT_EQ(pool->idleCount(), 0u) << "a connection given up on went back to the pool";
    EXPECT_TRUE(
        statementEnds("qm-timeout-"
                      "marker"));
}

TEST(ExecLimits, CancelDescriptorMadeReadableFromAnotherThreadEndsTheStatement) {
    auto pool = makePool(adminConnInfo());
    Pipe cancel;
    std::thread trigger([&] {
        std::this_thread::sleep_for(150ms);
        (void)!::write(cancel.write, "x", 1);
    });
    const auto start = Clock::now();
    // A time-out of 0 ms sets no time limit; otherwise the statement would end at once and not
    // after the 150 ms until the trigger writes.
    auto result = pool->exec("select pg_sleep(5) -- qm-cancel-marker", Pool::ExecLimits{0ms, cancel.read});
    const auto took = since(start);
    // Joined before the assertions, because a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable terminates the program.
    trigger.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 300ms);
    EXPECT_EQ(pool->idleCount(), 0u);
    EXPECT_TRUE(
        statementEnds("qm-cancel-"
                      "marker"));
}

TEST(ExecLimits, DescriptorReadableOrClosedBeforehandSendsNothing) {
    auto pool = makePool(adminConnInfo());
    Pipe readable;
    ASSERT_EQ(::write(readable.write, "x", 1), 1);
    Pipe hungUp;
    ::close(hungUp.write);
    // The number may be given to another descriptor after the close, so the destructor must not
    // close it again.
    hungUp.write = -1;
    // A waiting byte and a closed write end count alike as a cancel.
    for (int fd : {readable.read, hungUp.read}) {
        auto result = pool->exec("select 1", Pool::ExecLimits{0ms, fd});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "cancelled");
    }
    // The descriptor is looked at before connecting, so neither attempt opened a connection.
    EXPECT_EQ(pool->openedCount(), 0u);
}

// A TCP listener that never accepts. With `fillBacklog`, its queue is full, so that a further
// connection attempt is never answered at all; without, the kernel completes the handshake but
// nobody ever speaks.
struct SilentListener {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;
    explicit SilentListener(bool fillBacklog) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at zero, so the kernel picks a free one and getsockname reads it back.
        // Tests running side by side thus do not compete for a fixed port.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, fillBacklog ? 0 : 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot make the listener");
        port = ntohs(address.sin_port);
        // Even a backlog of 0 lets a connection into the queue on Linux, so several are tried.
        // They are non-blocking, since a connect that gets no answer would otherwise hang here;
        // its result is ignored because it is normally still in progress.
        for (int i = 0; fillBacklog && i < 4; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            // Kept open until the destructor, so that they go on occupying the queue.
            fillers.push_back(filler);
        }
        if (fillBacklog) std::this_thread::sleep_for(50ms);  // let the handshakes settle
    }
    ~SilentListener() {
        for (int f : fillers) ::close(f);
        ::close(listener);
    }
};

TEST(ExecLimits, ConnectingToAHostThatNeverAnswersEndsWithinTheTimeOut) {
    // The two cases stall at different points: with a full queue the TCP handshake does not
    // complete, without it the client waits for a reply to its startup message. The one limit must
    // cover both.
    for (bool fillBacklog : {true, false}) {
        SilentListener silent(fillBacklog);
        auto pool = makePool("host=127.0.0.1 port=" + std::to_string(silent.port) +
                             " user=nobody dbname=nothing sslmode=disable");
        const auto start = Clock::now();
        auto result = pool->exec("select 1", Pool::ExecLimits{300ms, -1});
        const auto took = since(start);
        ASSERT_FALSE(result.ok()) << "backlog filled: " << fillBacklog;
        EXPECT_EQ(result.error(), "timed out after 300 ms") << "backlog filled: " << fillBacklog;
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 400ms) << "backlog filled: " << fillBacklog;
        EXPECT_EQ(pool->openedCount(), 0u);
    }
}

TEST(ExecLimits, CancelWhileConnectingEndsPromptly) {
    // The handshake succeeds here, so the cancel arrives while the client waits for the server's
    // first reply.
    SilentListener silent(false);
    auto pool =
        makePool("host=127.0.0.1 port=" + std::to_string(silent.port) + " user=nobody sslmode=disable");
    Pipe cancel;
    std::thread trigger([&] {
        std::this_thread::sleep_for(100ms);
        (void)!::write(cancel.write, "x", 1);
    });
    const auto start = Clock::now();
    // The limit of five seconds lies far beyond the trigger at 100 ms, so the quick end can only
    // come from the descriptor.
    auto result = pool->exec("select 1", Pool::ExecLimits{5000ms, cancel.read});
    const auto took = since(start);
    trigger.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_LT(took, 200ms);
}

TEST(ExecLimits, ConnectionErrorsAreTheClientsText) {
    // The directory does not exist, so connecting fails at once and the error must be that
    // failure, not a time-out.
    auto pool = makePool("host='/nonexistent-dir' port=5432");
    auto result = pool->exec("select 1", Pool::ExecLimits{1000ms, -1});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "connection to server on socket \"/nonexistent-dir/.s.PGSQL.5432\" failed: No such file or "
              "directory\n"
              "\tIs the server running locally and accepting connections on that socket?");
}

// A statement sent at every refresh, as the live view's sampler sends it.
constexpr std::string_view kRepeated =
    "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); "
    "SELECT count(*)::int8 FROM pg_stat_get_activity(NULL) WHERE pid = pg_backend_pid()";

// Prepared statements belong to one session, so the count is that of whichever connection the pool
// hands out. It speaks for the pool only while statements run one after another and share a
// connection.
std::int64_t keptPlanCount(Pool& pool) {
    auto rows = pool.exec("select count(*) from pg_prepared_statements where name like 'quillmoor_plan_%'");
    if (!rows) throw std::runtime_error(rows.error());
    return rows.value().integer(0, 0).value();
}

TEST(KeptPlan, ARepeatedStatementIsPlannedOnceAndStillAnswersAfterItsPlanIsDropped) {
    auto pool = makePool(adminConnInfo());
    // The third value turns on keeping the plan; the -1 stands for no cancel descriptor.
    const Pool::ExecLimits keeping{5000ms, -1, true};
    for (int refresh = 0; refresh < 3; ++refresh) {
        auto rows = pool->exec(kRepeated, keeping);
        ASSERT_TRUE(rows.ok()) << refresh << ": " << rows.error();
        EXPECT_EQ(rows.value().integer(0, 0).value(), 1) << refresh;
    }
    // One plan on the server for the three refreshes: statements in a row share one connection.
    EXPECT_EQ(keptPlanCount(*pool), 1);
    // The text of the kept plan shows that it belongs to the query that returns rows, not to the
    // set_config call in front of it.
    auto calls = pool->exec(
        "select count(*) from pg_prepared_statements where name like 'quillmoor_plan_%' "
        "and statement like '%pg_stat_get_activity(NULL)%'");
    ASSERT_TRUE(calls.ok()) << calls.error();
    EXPECT_EQ(calls.value().integer(0, 0).value(), 1);

    // Something else on the connection dropped it: the next refresh prepares it again.
    ASSERT_TRUE(pool->exec("DEALLOCATE ALL").ok());
    // The plan is gone on the server without the pool having dropped it, yet the caller must see
    // an ordinary result and no error about a missing statement.
    auto again = pool->exec(kRepeated, keeping);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value().integer(0, 0).value(), 1);
    EXPECT_EQ(keptPlanCount(*pool), 1);
}

TEST(KeptPlan, WithoutTheLimitNothingIsKeptAndAnErrorIsTheServersAsBefore) {
    auto pool = makePool(adminConnInfo());
    ASSERT_TRUE(pool->exec(kRepeated, Pool::ExecLimits{5000ms, -1}).ok());
    // Leaving out the third value means off, so the same text runs without leaving a prepared
    // statement behind.
    EXPECT_EQ(keptPlanCount(*pool), 0);

    constexpr std::string_view failing =
        "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); SELECT 1 / 0";
    auto plain = pool->exec(failing, Pool::ExecLimits{5000ms, -1});
    // The failing statement runs once without and once with keeping, and both must report the same
    // error text, so callers need not know which way was taken.
    auto kept = pool->exec(failing, Pool::ExecLimits{5000ms, -1, true});
    ASSERT_FALSE(plain.ok());
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error(), plain.error());
    // 22012 is the SQLSTATE for division by zero; it must survive the path through a kept plan as
    // well as the message does.
    EXPECT_EQ(kept.fault().sqlstate, "22012");
}

}  // namespace
}  // namespace quillmoor::platform::pg
