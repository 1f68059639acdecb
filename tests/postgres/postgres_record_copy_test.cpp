// Copying recordings into a real PostgreSQL: rows of every table after a batch and only the new
// ones after the next, recordings side by side, a table and a column the file gains later, a
// server that refuses and then lets the copy in again, and the password in no message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "live/recording_slot.hpp"
#include "record/pg_queries.hpp"
#include "record/pg_shipper.hpp"
#include "record_copy_support.hpp"

namespace quillmoor::testing {
namespace {

using namespace copytest;

const pg::ExecLimits kLimits{30s, -1};

std::string rows(const std::string& schema, const std::string& table, const std::string& recording) {
    return cell("select count(*) from " + schema + "." + table + " where recording = '" + recording + "'");
}

class RecordCopy : public ::testing::Test {
protected:
    void SetUp() override {
        prepareRole();
        dropSchema(schema_);
    }
    // Each test copies into a schema of its own, made by the copy itself; a name short enough and
    // in lower case, so that the tests' own unquoted statements find it.
    static std::string schemaName() {
        std::string name = "qm_copy_";
        for (char c :
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 20))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    const std::string schema_ = schemaName();
    Folder folder_;
};

TEST_F(RecordCopy, EveryTableReachesTheDatabaseAndTheNextBatchOnlyItsNewRows) {
    const std::string file = folder_.file("a.sqlite");
    auto recorder = recorderAt(file);
    auto copier = copierOf(file, schema_);
    for (int n = 0; n < 3; ++n) recorder->add(sample(n));

    auto first = copier->copy(kLimits);
    ASSERT_TRUE(first.ok()) << first.error();
    const std::string recording = cell("select id from " + schema_ + ".recordings");
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(cell("select host || ' ' || database || ' ' || \"user\" || ' ' || extract(epoch from "
                   "started_at) from " +
                   schema_ + ".recordings"),
              "db1 shop watcher 1800000000.500000");
    // Every table the file has rows in, whatever tables that is, with all its rows, and the
    // database knows how far each got.
    const auto copiedTables = [&] {
        std::vector<std::string> out;
        auto r =
            admin().exec("select table_name, last_rowid from " + schema_ + ".shipped order by table_name");
        for (int i = 0; r && i < r.value().rowCount(); ++i) {
            const std::string table = r.value().text(i, 0).value();
            out.push_back(table + "=" + rows(schema_, table, recording) + "/" + r.value().text(i, 1).value());
        }
        return out;
    };
    const auto inFile = fileTables(file);
    EXPECT_GE(inFile.size(), 5u);
    EXPECT_EQ(copiedTables(), inFile);
    std::size_t total = 0;
    for (const auto& t : inFile) total += std::stoul(t.substr(t.find('=') + 1));
    EXPECT_EQ(first.value().rows, total);
    EXPECT_FALSE(first.value().more);
    // Values as the file has them: a time to the microsecond, a reserved word as a column, the
    // blockers as the JSON text the recorder wrote.
    EXPECT_EQ(cell("select taken_at from " + schema_ + ".samples where id = 3"), "1800000004.000246");
    EXPECT_EQ(cell("select n.name from " + schema_ + ".session_rows s join " + schema_ +
                   ".names n on n.recording = s.recording and n.id = s.\"user\" limit 1"),
              "app");
    EXPECT_EQ(
        cell("select n.name from " + schema_ + ".session_rows s join " + schema_ +
             ".names n on n.recording = s.recording and n.id = s.blocked_by where s.pid = 4300 order by "
             "s.sample desc limit 1"),
        "[4242]");
    EXPECT_EQ(cell("select string_agg(column_name || ' ' || data_type, ', ' order by ordinal_position) from "
                   "information_schema.columns where table_schema = '" +
                   schema_ + "' and table_name = 'texts'"),
              "recording uuid, id bigint, text text");

    // Nothing new: nothing copied. Then one sample more: only its rows.
    auto idle = copier->copy(kLimits);
    ASSERT_TRUE(idle.ok()) << idle.error();
    EXPECT_EQ(idle.value().rows, 0u);
    recorder->add(sample(3));
    auto second = copier->copy(kLimits);
    ASSERT_TRUE(second.ok()) << second.error();
    const auto after = fileTables(file);
    EXPECT_EQ(copiedTables(), after);
    std::size_t added = 0;
    for (const auto& t : after) added += std::stoul(t.substr(t.find('=') + 1));
    EXPECT_EQ(second.value().rows, added - total);
    EXPECT_EQ(rows(schema_, "samples", recording), "4");
}

TEST_F(RecordCopy, ACopierStartedAgainOnTheSameRecordingResumesWhereTheDatabaseSaysItGot) {
    const std::string file = folder_.file("a.sqlite");
    auto recorder = recorderAt(file);
    for (int n = 0; n < 2; ++n) recorder->add(sample(n));
    auto copier = copierOf(file, schema_);
    ASSERT_TRUE(copier->copy(kLimits).ok());
    const std::string recording = cell("select id from " + schema_ + ".recordings");
    recorder->add(sample(2));
    // Same recording, new connection and no memory of its own: as after an answer lost in transit.
    auto again = std::make_unique<record::PgCopier>(
        record::PgDestination::parse(copierInfo()).value(),
        record::CopiedRecording{recording, "db1", "shop", "watcher", file, 1'800'000'000.5}, schema_);
    auto round = again->copy(kLimits);
    ASSERT_TRUE(round.ok()) << round.error();
    EXPECT_EQ(rows(schema_, "samples", recording), "3");
    EXPECT_EQ(rows(schema_, "session_rows", recording), std::to_string(fileRows(file, "session_rows")));
    EXPECT_EQ(cell("select count(*) from " + schema_ + ".recordings"), "1");
}

TEST_F(RecordCopy, TwoRecordingsShareTheTablesAndAreToldApart) {
    const std::string a = folder_.file("a.sqlite"), b = folder_.file("b.sqlite");
    auto ra = recorderAt(a, "db1");
    auto rb = recorderAt(b, "db2");
    for (int n = 0; n < 2; ++n) ra->add(sample(n));
    for (int n = 0; n < 5; ++n) rb->add(sample(n));
    auto ca = copierOf(a, schema_, copierInfo(), "db1");
    auto cb = copierOf(b, schema_, copierInfo(), "db2");
    ASSERT_TRUE(ca->copy(kLimits).ok());
    ASSERT_TRUE(cb->copy(kLimits).ok());
    EXPECT_EQ(cell("select string_agg(r.host || ':' || n, ' ' order by r.host) from " + schema_ +
                   ".recordings r join (select recording, count(*) n from " + schema_ +
                   ".samples group by recording) s on s.recording = r.id"),
              "db1:2 db2:5");
    // The same sample id in both, each joined to its own recording's sessions.
    EXPECT_EQ(cell("select string_agg(r.host || ':' || x.connections_used || ':' || y.n, ' ' order by "
                   "r.host) from " +
                   schema_ + ".samples x join " + schema_ +
                   ".recordings r on r.id = x.recording join (select "
                   "recording, sample, count(*) n from " +
                   schema_ +
                   ".session_rows group by 1, 2) y on y.recording = "
                   "x.recording and y.sample = x.id where x.id = 2"),
              "db1:6:1 db2:6:1");

    // Who blocked whom, over both recordings at once, as the README asks it.
    cell("set search_path to " + schema_);
    cell("set timezone to 'UTC'");
    auto blockers = admin().exec(record::kPgBlockersQuery);
    cell("reset search_path");
    cell("reset timezone");
    ASSERT_TRUE(blockers.ok()) << blockers.error();
    std::vector<std::string> lines;
    for (int i = 0; i < blockers.value().rowCount(); ++i) {
        std::string line;
        for (int c = 0; c < blockers.value().columnCount(); ++c) {
            auto v = blockers.value().text(i, c);
            line += (c ? " | " : "") + (v ? v.value() : "NULL");
        }
        lines.push_back(line);
    }
    // The waiter shows blocked from the second sample on; db1 has two samples, db2 five.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "db1 | 4242 | app | update orders set paid = 1 | 1 | 2027-01-15 08:00:02.000123+00 | "
                  "2027-01-15 08:00:02.000123+00",
                  "db2 | 4242 | app | update orders set paid = 1 | 1 | 2027-01-15 08:00:02.000123+00 | "
                  "2027-01-15 08:00:08.000492+00",
              }));
}

TEST_F(RecordCopy, ARoleThatMayOnlyWriteSharesTheTablesAnotherMade) {
    const std::string writer = "qm_rec_writer_only";
    cell("select pg_advisory_lock(7121)");
    if (cell("select count(*) from pg_roles where rolname = '" + writer + "'") == "0")
        cell("create role " + writer + " login password '" + kPassword + "'");
    cell("select pg_advisory_unlock(7121)");
    const std::string a = folder_.file("a.sqlite"), b = folder_.file("b.sqlite");
    auto ra = recorderAt(a, "db1");
    auto rb = recorderAt(b, "db2");
    ra->add(sample(0));
    rb->add(sample(0));
    rb->add(sample(1));
    ASSERT_TRUE(copierOf(a, schema_, copierInfo(), "db1")->copy(kLimits).ok());
    cell("grant usage on schema " + schema_ + " to " + writer);
    cell("grant select, insert on all tables in schema " + schema_ + " to " + writer);
    cell("grant update on " + schema_ + ".shipped to " + writer);
    auto round = copierOf(b, schema_, copierInfo(kPassword, writer), "db2")->copy(kLimits);
    ASSERT_TRUE(round.ok()) << round.error();
    EXPECT_EQ(cell("select string_agg(r.host || ':' || n, ' ' order by r.host) from " + schema_ +
                   ".recordings r join (select recording, count(*) n from " + schema_ +
                   ".samples group by recording) s on s.recording = r.id"),
              "db1:1 db2:2");
}

TEST_F(RecordCopy, ATableAndAColumnTheFileGainsLaterAreCopiedToo) {
    const std::string file = folder_.file("a.sqlite");
    auto recorder = recorderAt(file);
    recorder->add(sample(0));
    auto copier = copierOf(file, schema_);
    ASSERT_TRUE(copier->copy(kLimits).ok());
    const std::string recording = cell("select id from " + schema_ + ".recordings");

    onFile(file,
           "CREATE TABLE later_figures (sample INTEGER NOT NULL, name TEXT, ratio REAL, raw BLOB, flag "
           "BOOLEAN, loose);"
           "CREATE INDEX later_by_name ON later_figures (name);"
           "INSERT INTO later_figures VALUES (1, 'caf' || char(233), 0.25, x'00ff', 1, 'x'), "
           "(1, CAST(x'6361669f' AS TEXT), 1e300, NULL, NULL, 3);"
           "ALTER TABLE samples ADD COLUMN extra_count INTEGER;");
    recorder->add(sample(1));
    onFile(file, "UPDATE samples SET extra_count = 9 WHERE id = 2");
    auto round = copier->copy(kLimits);
    ASSERT_TRUE(round.ok()) << round.error();
    EXPECT_EQ(rows(schema_, "later_figures", recording), "2");
    EXPECT_EQ(cell("select string_agg(column_name || ' ' || data_type, ', ' order by ordinal_position) from "
                   "information_schema.columns where table_schema = '" +
                   schema_ + "' and table_name = 'later_figures'"),
              "recording uuid, sample bigint, name text, ratio double precision, raw bytea, flag numeric, "
              "loose text");
    // A text that is not UTF-8 arrives with the replacement character in place of its bad byte.
    EXPECT_EQ(
        cell(
            "select string_agg(name || ' ' || coalesce(encode(raw, 'hex'), '-'), ', ' order by ratio) from " +
            schema_ + ".later_figures"),
        "café 00ff, caf\xEF\xBF\xBD -");
    EXPECT_EQ(cell("select extra_count from " + schema_ + ".samples where id = 2"), "9");
    EXPECT_EQ(rows(schema_, "samples", recording), "2");
    EXPECT_EQ(cell("select count(*) from pg_indexes where schemaname = '" + schema_ +
                   "' and tablename = 'later_figures' and indexdef like '%(recording, name)%'"),
              "1");
}

TEST_F(RecordCopy, APasswordTheServerRefusesIsNeverShown) {
    const std::string file = folder_.file("a.sqlite");
    auto recorder = recorderAt(file);
    recorder->add(sample(0));
    struct Case {
        std::string conninfo, password;
        bool inAnswer;  // the server's answer names it
    };
    const std::string socket = socketDir();
    // A user named like the wrong password puts it in the server's answer.
    const Case cases[] = {
        {copierInfo("wrong-pw-8812"), "wrong-pw-8812", false},
        {copierInfo("qmwrongpw", "qmwrongpw"), "qmwrongpw", true},
        {"postgresql://qmwrongpw:qmwrongpw@/postgres?host=" + socket + "&sslmode=disable", "qmwrongpw", true},
    };
    for (const auto& c : cases) {
        auto copier = copierOf(file, schema_, c.conninfo);
        auto round = copier->copy(kLimits);
        ASSERT_FALSE(round.ok()) << c.conninfo;
        EXPECT_THAT(round.error(), HasSubstr("password authentication failed"));
        EXPECT_THAT(round.error(), Not(HasSubstr(c.password)));
        if (c.inAnswer) {
            EXPECT_THAT(round.error(), HasSubstr("\"********\""));
        }
        EXPECT_THAT(copier->destination().describe(), Not(HasSubstr(c.password)));
    }
}

TEST_F(RecordCopy, ARefusingServerLeavesTheRecordingGoingSaysSoOnceAndCatchesUp) {
    const std::string role = "qm_rec_copier_late";
    makeRole(role);
    cell("alter role " + role + " nologin");

    const std::string file = folder_.file("a.sqlite");
    auto recorder = recorderAt(file);
    auto shipper =
        std::make_shared<record::PgShipper>(copierOf(file, schema_, copierInfo(kPassword, role)), 20ms);
    recorder->onCommit([shipper] { shipper->wake(); });
    recorder->add(sample(0));
    const auto refused = shipper->waitNotice(20s);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->error);
    EXPECT_THAT(refused->text, HasSubstr("not copying the recording to host="));
    EXPECT_THAT(refused->text, HasSubstr("not permitted to log in"));
    EXPECT_THAT(refused->text, Not(HasSubstr(kPassword)));
    for (int n = 1; n < 6; ++n) recorder->add(sample(n));
    EXPECT_FALSE(shipper->settle(300ms));  // still refused, tried again meanwhile
    EXPECT_FALSE(shipper->takeNotice());   // and said only once
    EXPECT_TRUE(recorder->recording());
    EXPECT_EQ(fileRows(file, "samples"), 6);

    cell("alter role " + role + " login");
    recorder->add(sample(6));
    ASSERT_TRUE(shipper->settle(30s));
    const std::string recording = cell("select id from " + schema_ + ".recordings");
    EXPECT_EQ(rows(schema_, "samples", recording), "7");
    EXPECT_EQ(rows(schema_, "session_rows", recording), std::to_string(fileRows(file, "session_rows")));
    const auto back = shipper->takeNotice();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->error);
    EXPECT_THAT(back->text, HasSubstr("again"));
}

TEST_F(RecordCopy, TheLastBatchIsCopiedAsTheRecordingCloses) {
    const std::string role = "qm_rec_copier_close";
    makeRole(role);
    const std::string file = folder_.file("a.sqlite");
    auto holder = connect(adminConnInfo());
    std::thread release;
    {
        // Commits come when asked for (and as the recorder goes), not on their own.
        auto made = record::Recorder::create(file, {"db1", "shop", "watcher"}, 1h);
        ASSERT_TRUE(made.ok()) << made.error();
        auto recorder = std::move(made).value();
        auto shipper =
            std::make_shared<record::PgShipper>(copierOf(file, schema_, copierInfo(kPassword, role)), 20ms);
        recorder->onCommit([shipper] { shipper->wake(); });
        recorder->add(sample(0));
        ASSERT_TRUE(shipper->settle(20s));
        // A round kept waiting on a lock, having read the file as of the second sample: the
        // recorder's last commit comes while it waits, and only a round at closing copies it.
        ASSERT_TRUE(holder.exec("begin; lock table " + schema_ + ".samples in exclusive mode").ok());
        recorder->add(sample(1));
        recorder->flush();
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (cell("select count(*) from pg_stat_activity where usename = '" + role +
                    "' and wait_event_type = 'Lock'") != "1" &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        for (int n = 2; n < 4; ++n) recorder->add(sample(n));
        shipper.reset();
        // Let go while the recording closes, well inside the time closing waits.
        release = std::thread([&holder] {
            std::this_thread::sleep_for(500ms);
            (void)holder.exec("rollback");
        });
    }  // the recorder holds the shipper to the end, so its last commit is copied as it goes
    release.join();
    EXPECT_EQ(cell("select count(*) from " + schema_ + ".samples"), "4");
}

TEST_F(RecordCopy, ARecordingStoppedInTheViewHasItsLastBatchCopiedByTheTimeTheStopIsSaid) {
    // The view's copies go into the default schema, which only this test uses.
    dropSchema(record::PgCopier::kDefaultSchema);
    const std::string file = folder_.file("view.sqlite");
    live::RecordingSlot slot(record::RecordingTarget{"db1", "shop", "watcher"}, copierInfo());
    slot.ask(file);
    slot.record(sample(0));  // the first sample is committed at once, the next two wait
    const auto started = slot.takeNotice();
    ASSERT_TRUE(started);
    EXPECT_THAT(started->text, HasSubstr(" and copying it to host="));
    slot.record(sample(1));
    slot.record(sample(2));
    slot.askToStop();
    slot.settle();
    EXPECT_THAT(slot.takeNotice()->text, HasSubstr("recording stopped"));
    // Closed cleanly by whichever connection went last: the write-ahead log folded in.
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_EQ(fileRows(file, "samples"), 3);
    EXPECT_EQ(cell("select count(*) from quillmoor.samples"), "3");
    EXPECT_EQ(cell("select file from quillmoor.recordings"), file);
}

}  // namespace
}  // namespace quillmoor::testing
