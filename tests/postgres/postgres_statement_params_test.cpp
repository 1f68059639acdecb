// Statements with parameters on one connection: values reach the server as values whatever they
// hold, NULL included, and the statement keeps to its deadline; connecting keeps to one too.
#include <gtest/gtest.h>

#include <chrono>

#include "cluster_facts.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::platform::pg {
namespace {
using namespace std::chrono_literals;
using testing::adminConnInfo;

Connection connect() {
    auto c = Connection::open(ConnectSettings{adminConnInfo(), {}}, Deadline(ExecLimits{10s, -1}));
    if (!c) throw std::runtime_error(c.error());
    return std::move(c).value();
}

TEST(StatementParams, ValuesAreNeverReadAsStatementText) {
    auto c = connect();
    const std::string hostile = "x'); drop table pg_class; --";
    auto r = c.exec("select $1::text, $2::text is null, $3::bigint + 1, length($4)",
                    {hostile, std::nullopt, "41", std::string("é\n\"")}, Deadline(ExecLimits{10s, -1}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().text(0, 0).value(), hostile);
    EXPECT_EQ(r.value().text(0, 1).value(), "t");
    EXPECT_EQ(r.value().text(0, 2).value(), "42");
    EXPECT_EQ(r.value().text(0, 3).value(), "3");
    // The connection is idle again and takes the next statement.
    EXPECT_TRUE(c.reusable());
    EXPECT_TRUE(c.exec("select 1").ok());
}

TEST(StatementParams, AServerErrorKeepsItsStateAndADeadlineEndsTheStatement) {
    auto c = connect();
    auto bad = c.exec("select $1::int", {std::string("nope")}, Deadline(ExecLimits{10s, -1}));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.errorKind(), sys::ErrorKind::Server);
    EXPECT_EQ(bad.fault().sqlstate, "22P02");

    const auto start = std::chrono::steady_clock::now();
    auto slow = c.exec("select pg_sleep($1::float8)", {std::string("30")}, Deadline(ExecLimits{200ms, -1}));
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.errorKind(), sys::ErrorKind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(c.reusable());  // given up: closed
}

}  // namespace
}  // namespace quillmoor::platform::pg
