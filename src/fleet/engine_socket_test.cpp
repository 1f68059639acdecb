// The engine over real sockets: a port where nothing listens and a listener that accepts and
// never speaks, each costing its own row only.
#include <gtest/gtest.h>

#include <future>

#include "fleet/board.hpp"
#include "fleet/engine.hpp"
#include "fleet/resolver.hpp"
#include "loopback_port.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;
using Port = testing::LoopbackPort;

// The host goes into the conninfo string as it stands, so it must hold no spaces or quotes. With
// sslmode=disable libpq goes straight to the startup message instead of asking for encryption
// first.
platform::pg::ConnectSettings at(int port, const std::string& host = "127.0.0.1") {
    return {"host=" + host + " port=" + std::to_string(port) + " user=nobody dbname=nothing sslmode=disable",
            {}};
}

// Runs the engine until `count` outcomes came or `limit` passed; each with when it came.
std::vector<std::pair<Outcome, Clock::duration>> outcomes(Engine& engine, Resolver* resolver,
                                                          std::size_t count,
                                                          std::chrono::milliseconds limit) {
    // The limit is looked at between polls, so a run can go past it by the length of one poll. A
    // batch from takeOutcomes() is appended whole: the result can hold more than `count` pairs, or
    // fewer when time ran out, which is why callers assert the size before indexing.
    const auto begun = Clock::now();
    std::vector<std::pair<Outcome, Clock::duration>> seen;
    // One tick starts what is due; from here on the loop leaves all progress to pollOnce().
    engine.tick(begun);
    while (seen.size() < count && Clock::now() - begun < limit) {
        // A finished lookup writes a byte to the resolver's pipe, so passing its descriptor lets
        // the wait end for an answer as well as for a socket. Without a resolver, -1 stands in its
        // place.
        engine.pollOnce(100ms, -1, resolver != nullptr ? resolver->fd() : -1);
        for (auto& o : engine.takeOutcomes()) seen.emplace_back(std::move(o), Clock::now() - begun);
    }
    return seen;
}

TEST(FleetEngineSockets, ARefusingPortAndASilentListenerEachCostOnlyTheirOwnRow) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    Port refusing(false);
    const int refusedPort = refusing.port;
    refusing.close();  // bound once, now free: nothing listens there
    Port silent(true);
    ASSERT_GT(silent.port, 0);

    std::vector<std::unique_ptr<Channel>> channels;
    channels.push_back(connectionChannel(*lib.value(), at(refusedPort)));
    channels.push_back(connectionChannel(*lib.value(), at(silent.port)));
    EngineOptions options;
    options.interval = 1000ms;
    // The time-out lies well below the interval, so the silent listener's attempt ends at about
    // 300 ms, before the refused server is due again at about 1000 ms. The first two outcomes are
    // therefore one from each server.
    options.timeout = 300ms;
    Engine engine(std::move(channels), "SELECT 1", options);
    // An outcome's server number is the channel's position in the vector and is used as the row
    // number too, so the board needs one row per channel in the same order.
    Board board({ServerRow{}, ServerRow{}}, {});

    const auto begun = Clock::now();
    engine.tick(begun);
    std::vector<std::pair<Outcome, Clock::duration>> seen;
    // The 5 s bound only keeps a broken engine from hanging the test; the size check after the
    // loop reports that case.
    while (seen.size() < 2 && Clock::now() - begun < 5s) {
        engine.pollOnce(100ms);
        for (auto& o : engine.takeOutcomes()) seen.emplace_back(std::move(o), Clock::now() - begun);
    }
    ASSERT_EQ(seen.size(), 2u);
    // The refusal comes at once, long before the silent listener's time-out.
    EXPECT_EQ(seen[0].first.server, 0u);
    EXPECT_LT(seen[0].second, 200ms);
    EXPECT_EQ(seen[1].first.server, 1u);
    EXPECT_TRUE(seen[1].first.timedOut);
    EXPECT_GE(seen[1].second, 300ms);
    EXPECT_LT(seen[1].second, 1000ms);
    // Both numbers are copied out before the moves, because the order in which a call's arguments
    // are evaluated is unspecified and the Outcome might be moved from first.
    const std::size_t first = seen[0].first.server, second = seen[1].first.server;
    board.record(first, std::move(seen[0].first));
    board.record(second, std::move(seen[1].first));
    EXPECT_EQ(board.rows()[0].state, ServerState::Refused) << board.rows()[0].reason;
    EXPECT_EQ(board.rows()[1].state, ServerState::TimedOut);
    // The 300 in the text is options.timeout in milliseconds.
    EXPECT_EQ(board.rows()[1].reason, "timed out after 300 ms");
}

TEST(FleetResolver, OnlyPlainHostNamesAreLookedUp) {
    for (const char* name : {"db.example", "localhost", "a-b"}) EXPECT_TRUE(needsLookUp(name)) << name;
    // The empty string, the socket paths and the comma list leave needsLookUp() at its first test;
    // the two addresses get as far as inet_pton, which parses them.
    for (const char* other : {"", "127.0.0.1", "::1", "/tmp/sock", "@abstract", "a,b"})
        EXPECT_FALSE(needsLookUp(other)) << other;
}

TEST(FleetEngineSockets, ALookUpThatHangsHoldsUpOnlyItsOwnServerAndItsAnswerIsUsed) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    Port refusing(false);
    const int port = refusing.port;
    refusing.close();
    std::promise<void> release;
    // The lookup runs on a detached thread that may outlive this test's locals, so the lambda
    // holds its own shared_future. If an assertion ends the test early, destroying the promise
    // makes the state ready and wait() returns, so the thread is not left hanging.
    std::shared_future<void> released = release.get_future().share();
    Resolver resolver([released](const std::string&) {
        released.wait();
        return platform::sys::Result<std::string>::success("127.0.0.1");
    });
    std::vector<std::unique_ptr<Channel>> channels;
    // Both channels use the same closed port and differ only in the host, so the difference in
    // their outcomes comes from the lookup alone.
    channels.push_back(connectionChannel(*lib.value(), at(port, "slow.example"), &resolver));
    channels.push_back(connectionChannel(*lib.value(), at(port), &resolver));
    EngineOptions options;
    // Server 1 is refused at once and due again at about 600 ms, after server 0 has run out of
    // time at about 300 ms; that keeps the first two outcomes one from each.
    options.interval = 600ms;
    options.timeout = 300ms;
    Engine engine(std::move(channels), "SELECT 1", options);

    auto seen = outcomes(engine, &resolver, 2, 3s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first.server, 1u);  // the address needs no lookup: refused at once
    EXPECT_LT(seen[0].second, 200ms);
    EXPECT_EQ(seen[1].first.server, 0u);
    // Time spent waiting for the name counts against the attempt's time-out, although no
    // connection has been started yet.
    EXPECT_TRUE(seen[1].first.timedOut);
    // Answered now: the next attempt connects to the address found, where nothing listens.
    release.set_value();
    bool refused = false;
    // Server 1 goes on being refused and can use up a round with its own outcome, so several
    // rounds are allowed for server 0's next attempt to come up.
    for (int round = 0; round < 4 && !refused; ++round)
        for (auto& [o, when] : outcomes(engine, &resolver, 1, 2s))
            if (o.server == 0) refused = classify(o) == ServerState::Refused;
    EXPECT_TRUE(refused);
}

TEST(FleetEngineSockets, ANameTheSystemKnowsIsLookedUpAndConnectedTo) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    Port listening(true);
    Resolver resolver;  // the system's: localhost comes from the hosts file
    std::vector<std::unique_ptr<Channel>> channels;
    // "localhost" is neither an address nor a path, so needsLookUp() holds for it and the channel
    // has to go through the resolver.
    channels.push_back(connectionChannel(*lib.value(), at(listening.port, "localhost"), &resolver));
    EngineOptions options;
    options.interval = 1000ms;
    options.timeout = 300ms;
    Engine engine(std::move(channels), "SELECT 1", options);
    auto seen = outcomes(engine, &resolver, 1, 3s);
    ASSERT_EQ(seen.size(), 1u);
    // It reached the listener, which never answers: the attempt ran out of time there.
    EXPECT_TRUE(seen[0].first.timedOut) << seen[0].first.error;
}

TEST(FleetEngineSockets, ANameThatCannotBeLookedUpMakesItsServerUnreachable) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    Resolver resolver([](const std::string& name) {
        // The failure has the same shape as the one systemLookUp() builds, so classify() is tried
        // on the text a real failed lookup would give.
        return platform::sys::Result<std::string>::failure("could not translate host name \"" + name +
                                                           "\" to address: Name or service not known");
    });
    std::vector<std::unique_ptr<Channel>> channels;
    channels.push_back(connectionChannel(*lib.value(), at(5432, "nowhere.example"), &resolver));
    Engine engine(std::move(channels), "SELECT 1", EngineOptions{});
    auto seen = outcomes(engine, &resolver, 1, 3s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(classify(seen[0].first), ServerState::Unreachable);
    // The name must survive into the outcome's error, so that the reader can tell which host was
    // not found.
    EXPECT_NE(seen[0].first.error.find("nowhere.example"), std::string::npos) << seen[0].first.error;
}

}  // namespace
}  // namespace quillmoor::fleet
