// The sampler against sessions whose texts are not valid in the client's encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cluster_facts.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/connection.hpp"
#include "server_helpers.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::cell;
using testing::clusterFact;
using testing::connect;
using namespace std::chrono_literals;

pg::ConnectSettings adminIn(const std::string& database, const std::string& clientEncoding) {
    pg::ConnectSettings settings;
    settings.conninfo = "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + database;
    settings.extra = {{"user", clusterFact("admin_user")}, {"client_encoding", clientEncoding}};
    return settings;
}

// A database of each encoding, and in each a session whose query holds bytes that are not
// UTF-8, sent in that database's own encoding.
struct Writer {
    const char* database;
    const char* encoding;
    std::string query;
    std::string shown;  // what the sampler makes of the text, in UTF-8 or made visible
};

const std::vector<Writer> writers = {
    {"qm_enc_ascii", "SQL_ASCII", "SELECT pg_sleep(60) /* enc-ascii caf\xe9 \xff */",
     "SELECT pg_sleep(60) /* enc-ascii caf\xe9 \xff */"},
    {"qm_enc_latin1", "LATIN1", "SELECT pg_sleep(60) /* enc-latin1 caf\xe9 */",
     "SELECT pg_sleep(60) /* enc-latin1 caf\xc3\xa9 */"},
    {"qm_enc_eucjp", "EUC_JP", "SELECT pg_sleep(60) /* enc-eucjp \xa4\xb3\xa4\xf3 */",
     "SELECT pg_sleep(60) /* enc-eucjp \\xa4\\xb3\\xa4\\xf3 */"},
};

const Backend* withQuery(const Snapshot& s, const std::string& marker) {
    for (const Backend& b : s.backends)
        if (b.query.find(marker) != std::string::npos) return &b;
    return nullptr;
}

// The test's databases go with it: the disk tabs of other tests show every database.
void dropDatabases() {
    auto admin = pg::Connection::open(adminIn("postgres", "UTF8"));
    if (!admin) return;
    for (const Writer& w : writers)
        (void)admin.value().exec(std::string("DROP DATABASE IF EXISTS ") + w.database);
}

TEST(MonitorEncodings, TextsInAnyEncodingNeverFailASampleAndShowDecodedOrVisible) {
    struct Dropper {
        ~Dropper() { dropDatabases(); }
    };
    const Dropper dropper;
    {
        pg::Connection admin = connect(adminIn("postgres", "UTF8"));
        for (const Writer& w : writers) {
            const std::string exists = cell(
                admin, std::string("SELECT count(*) FROM pg_database WHERE datname = '") + w.database + "'");
            if (exists != "0") continue;
            auto made = admin.exec(std::string("CREATE DATABASE ") + w.database + " ENCODING '" + w.encoding +
                                   "' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
            ASSERT_TRUE(made.ok()) << made.error();
        }
    }
    {
        // A table name of the disk tab, in LATIN1.
        pg::Connection latin1 = connect(adminIn("qm_enc_latin1", "LATIN1"));
        cell(latin1,
             "CREATE TABLE IF NOT EXISTS \"caf\xe9\" AS SELECT generate_series(1, 1000) AS id; SELECT 1");
    }
    std::vector<pg::Connection> sessions;
    for (const Writer& w : writers) sessions.push_back(connect(adminIn(w.database, w.encoding)));
    std::vector<std::future<bool>> running;
    std::vector<std::string> pids;
    // Ends the sleeping sessions on every way out, so that a failed check does not wait them out.
    struct Canceller {
        std::vector<std::string>& pids;
        ~Canceller() {
            auto admin = pg::Connection::open(adminIn("postgres", "UTF8"));
            if (!admin) return;
            for (const std::string& pid : pids)
                (void)admin.value().exec("SELECT pg_cancel_backend(" + pid + ")");
        }
    } canceller{pids};
    for (std::size_t i = 0; i < writers.size(); ++i) {
        pids.push_back(cell(sessions[i], "SELECT pg_backend_pid()"));
        running.push_back(std::async(std::launch::async, [&conn = sessions[i], sql = writers[i].query] {
            return conn.exec(sql).ok();
        }));
    }

    // Watched from a database of every encoding, the UTF-8 one included: a text the server
    // would have to convert for the client is what used to fail the whole sample.
    std::vector<std::string> viewedFrom = {clusterFact("database")};
    for (const Writer& w : writers) viewedFrom.push_back(w.database);
    for (const std::string& database : viewedFrom) {
        SCOPED_TRACE("watching from " + database);
        pg::Connection viewer = connect(adminIn(database, "UTF8"));
        const Exec exec = [&viewer](std::string_view sql) { return viewer.exec(sql); };
        std::optional<Snapshot> seen;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            auto s = takeSnapshot(exec, true);
            ASSERT_TRUE(s.ok()) << s.error();
            seen = std::move(s).value();
            const bool all = std::all_of(writers.begin(), writers.end(), [&](const Writer& w) {
                return withQuery(*seen, std::string("enc-") + (w.database + 7)) != nullptr;
            });
            if (all || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(20ms);
        }
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const Backend* b = withQuery(*seen, std::string("enc-") + (writers[i].database + 7));
            ASSERT_NE(b, nullptr) << writers[i].database;
            EXPECT_EQ(b->query, writers[i].shown);
            EXPECT_EQ(std::to_string(b->pid), pids[i]);
            EXPECT_EQ(b->database, writers[i].database);
            EXPECT_EQ(b->state, "active");
        }
        // Every other figure is there too.
        EXPECT_GE(seen->connectionsUsed, 4);
        EXPECT_EQ(seen->server.database, database);
        ASSERT_TRUE(seen->databases && seen->tables);
        if (database == "qm_enc_latin1") {
            EXPECT_TRUE(std::any_of(seen->tables->begin(), seen->tables->end(),
                                    [](const TableStat& t) { return t.name == "public.caf\xc3\xa9"; }));
        }
        for (const Writer& w : writers)
            EXPECT_TRUE(
                std::any_of(seen->databases->begin(), seen->databases->end(),
                            [&](const DatabaseStat& d) { return d.name == w.database && d.sizeVisible; }))
                << w.database;
    }
}

}  // namespace
}  // namespace quillmoor::monitor
