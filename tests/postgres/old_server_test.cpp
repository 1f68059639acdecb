// The live view's sampling against a server older than it watches: a plain refusal naming it.
#include <gtest/gtest.h>

#include <string>

#include "cluster_facts.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/pool.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::clusterFact;
using namespace std::chrono_literals;

// The facts must describe a PostgreSQL 11 server; QM_PG_FACTS_FILE selects them, for clusterFact
// and serverVersionNum alike.
TEST(OldServer, IsNamedAndNotSampled) {
    pg::ConnectSettings settings;
    settings.conninfo =
        "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + clusterFact("database");
    settings.extra = {{"user", clusterFact("admin_user")}};
    auto pool = pg::Pool::create(settings);
    ASSERT_TRUE(pool.ok()) << pool.error();
    std::vector<std::string> sent;
    const VersionedExec exec = [&](const StatementFor& statement) {
        return pool.value()->exec(
            [&](int version) {
                // The text depends on the version passed in here, so this is where it can be
                // recorded as chosen for this server.
                sent.push_back(statement(version));
                return sent.back();
            },
            pg::ExecLimits{10s, -1});
    };
    for (const bool withDisk : {false, true}) {
        auto s = takeSnapshot(exec, withDisk);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), "PostgreSQL " + versionText(testing::serverVersionNum()) +
                                 " is too old for the live view, which watches PostgreSQL 12 and later");
        // The message expected above follows whatever version the facts give; this prefix, matched
        // only at position 0, pins the major version to 11.
        EXPECT_EQ(s.error().rfind("PostgreSQL 11.", 0), 0u) << s.error();
    }
    // One entry per pass of the loop: with or without disk figures, a snapshot gives up after one
    // statement that reads no table.
    EXPECT_EQ(sent, (std::vector<std::string>{"SELECT NULL", "SELECT NULL"}));
}

}  // namespace
}  // namespace quillmoor::monitor
