/*
 * Checks cancelling or ending a backend and reading its query text without a PostgreSQL server.
 * The statements are compared as exact text, because the check that a pid still names the sampled
 * backend lives in the SQL itself. The calls then run against a ScriptedServer, which is loaded
 * with answers first, hands out its exec and records the statements it was asked. Comparing
 * outcomes with that record shows both how an answer is decoded and whether a request went out at
 * all.
 */
#include "monitor/actions.hpp"

#include <gtest/gtest.h>

#include "monitor/scripted_server_test.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::fails;
using testing::rows;
using testing::ScriptedServer;

const std::vector<pg::ColumnDef> boolColumn = {{"signalled", 16}};
const std::vector<pg::ColumnDef> textColumn = {{"query", pg::textType}};
// In field order: pid, start time in microseconds, user id. The expected statements below repeat
// these three numbers, so change them together.
const BackendIdentity sampled{4242, 1700000000123456, 16384};

TEST(Actions, StatementsActOnlyOnTheBackendThatWasSampled) {
    EXPECT_EQ(signalStatement(Signal::cancel, sampled),
              "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); "
              "SELECT pg_cancel_backend(pid) FROM pg_catalog.pg_stat_get_activity(4242) "
              "WHERE (extract(epoch FROM backend_start) * 1000000)::int8 = 1700000000123456 "
              "AND usesysid::int8 = 16384");
    // A start time hidden from the role, and a backend without a user, are matched as such.
    EXPECT_EQ(signalStatement(Signal::terminate, BackendIdentity{7, std::nullopt, std::nullopt}),
              "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); "
              "SELECT pg_terminate_backend(pid) FROM pg_catalog.pg_stat_get_activity(7) "
              "WHERE (extract(epoch FROM backend_start) * 1000000)::int8 IS NULL AND usesysid::int8 IS NULL");
    // The C++ literal halves its backslashes: the server sees E'\\' replaced by E'\\\\', one
    // backslash turned into two. Without the doubling, the cast to bytea would read a backslash in
    // the query text as the start of an escape.
    EXPECT_EQ(queryTextStatement(sampled),
              "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true), "
              "pg_catalog.set_config('bytea_output', 'hex', true); "
              "SELECT replace((query)::text, E'\\\\', E'\\\\\\\\')::bytea, "
              "(SELECT d.encoding FROM pg_database d WHERE d.oid = datid)::int8 "
              "FROM pg_catalog.pg_stat_get_activity(4242) "
              "WHERE (extract(epoch FROM backend_start) * 1000000)::int8 = 1700000000123456 "
              "AND usesysid::int8 = 16384");
}

// An empty answer and "f" are both a success holding false, while an answer of the wrong shape or
// text is a failure, so a caller can tell "not signalled" from "not understood".
TEST(Actions, TheServersAnswerOrErrorComesBack) {
    struct Case {
        const char* name;
        testing::Answer answer;
        bool ok;
        bool signalled;
        // Only a part of the message, looked up with find, and only when ok is false; signalled
        // counts only when ok is true.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"signalled", rows(boolColumn, {{"t"}}), true, true, ""},
        {"not a backend any more", rows(boolColumn, {{"f"}}), true, false, ""},
        {"session gone or pid reused", rows(boolColumn, {}), true, false, ""},
        {"refused", fails("ERROR:  permission denied to cancel query"), false, false,
         "permission denied to cancel query"},
        {"two rows", rows(boolColumn, {{"t"}, {"t"}}), false, false, "unexpected answer"},
        {"NULL", rows(boolColumn, {{std::nullopt}}), false, false, "NULL"},
        {"other text", rows(boolColumn, {{"yes"}}), false, false, "unexpected answer"},
    };
    for (const Case& c : cases) {
        for (Signal signal : {Signal::cancel, Signal::terminate}) {
            // A new server for each run, so that asked holds exactly the one statement of this
            // call.
            ScriptedServer server;
            server.answers = {c.answer};
            auto outcome = signalBackend(server.exec(), signal, sampled);
            EXPECT_EQ(server.asked, std::vector<std::string>{signalStatement(signal, sampled)}) << c.name;
            // Must stop the test on a mismatch, since the lines below read value() or error()
            // according to c.ok.
            ASSERT_EQ(outcome.ok(), c.ok) << c.name << ": " << outcome.error();
            if (c.ok)
                EXPECT_EQ(outcome.value(), c.signalled) << c.name;
            else
                EXPECT_NE(outcome.error().find(c.error), std::string::npos)
                    << c.name << ": " << outcome.error();
        }
    }
}

TEST(Actions, TheWholeQueryTextComesBackOrNothingWhenTheSessionHasGone) {
    ScriptedServer server;
    // The text comes as its bytes with its database's encoding (here LATIN1).
    const std::vector<pg::ColumnDef> bytesAndEncoding = {{"query", 17}, {"encoding", pg::int8Type}};
    // One answer for each of the four fetches below, in this order: text, no row, NULL text,
    // error. In the first, the single byte e9 must come back as the two UTF-8 bytes c3 a9.
    server.answers = {rows(bytesAndEncoding, {{"\\x73656c6563742027e92731", "8"}}),
                      rows(bytesAndEncoding, {}), rows(bytesAndEncoding, {{std::nullopt, "8"}}),
                      fails("ERROR:  canceling statement")};
    auto text = fetchQueryText(server.exec(), sampled);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "select '\xc3\xa9'1");
    auto gone = fetchQueryText(server.exec(), sampled);
    ASSERT_TRUE(gone.ok()) << gone.error();
    // Tests the optional, not the result: the request succeeded but there was no row, hence
    // nullopt.
    EXPECT_FALSE(gone.value());
    auto hidden = fetchQueryText(server.exec(), sampled);
    ASSERT_TRUE(hidden.ok()) << hidden.error();
    // A row whose text is NULL gives a present but empty string, which keeps it apart from a
    // session that has gone.
    EXPECT_EQ(hidden.value(), "");
    EXPECT_FALSE(fetchQueryText(server.exec(), sampled).ok());
}

TEST(Actions, PidsNoServerProcessCanHaveAreNotSent) {
    // Zero, a negative number, and 2147483648, one more than the largest 32-bit signed integer.
    for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{2147483648}}) {
        ScriptedServer server;
        EXPECT_FALSE(signalBackend(server.exec(), Signal::terminate, BackendIdentity{pid, 1, 1}).ok()) << pid;
        EXPECT_FALSE(fetchQueryText(server.exec(), BackendIdentity{pid, 1, 1}).ok()) << pid;
        // Failing is not enough: the pid has to be turned down before exec is called.
        EXPECT_TRUE(server.asked.empty()) << pid;
    }
}

}  // namespace
}  // namespace quillmoor::monitor
