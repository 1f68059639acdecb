// Tests of the live view's recording: the setting read into a recorder (or a reason), and
// samples reaching it through the sampling function unchanged.
#include "live/recording.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/settings/store.hpp"
#include "platform/sys/home.hpp"

namespace quillmoor::live {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Runs startRecording() and recordedSampler() under a temporary home directory, with a fake
// sampling function in place of a server. The tests set the settings, take samples one by one on
// their own thread, and then check the slot's state, its notices and the SQLite files left on
// disk. Since the fake fails on its second call, the order and number of samples decide the row
// counts expected.
const LiveTarget kTarget{"db1", "shop", "watcher", {}};

// Gives each test an empty home of its own, so default recording paths land inside it. Settings
// and the home directory are reset on both sides of a test, which keeps one test's values out of
// the next.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/qm-liverec-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::setenv("HOME", dir_.c_str(), 1);
        fs::create_directory(dir_ + "/.quillmoor");
        platform::sys::resetHomeDirectory();
        platform::settings::global().reset();
    }
    void TearDown() override {
        platform::settings::global().reset();
        platform::sys::resetHomeDirectory();
        fs::remove_all(dir_);
    }
    void setRecord(const std::string& value) {
        platform::settings::global().setFileValues({{"record", value}});
    }

    std::string dir_;
};

// Counts the rows through a read-only connection, which cannot create a missing file. Gives -1
// when the query yields no row, for instance because the table is not there, so a broken file is
// not taken for an empty recording of 0 samples.
std::int64_t samplesIn(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM samples", -1, &st, nullptr);
    const std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Call 2 fails and the others succeed with 40 plus the call's number, so three calls give 41, a
// failure, and 43. The counter is captured by reference and must outlive the returned function.
SampleFunction fakeSampler(int& calls) {
    return [&calls](const monitor::Wanted&, StatementLimits) -> platform::sys::Result<monitor::Snapshot> {
        if (++calls == 2) return platform::sys::Result<monitor::Snapshot>::failure("server gone");
        monitor::Snapshot s;
        s.connectionsUsed = 40 + calls;
        return platform::sys::Result<monitor::Snapshot>::success(s);
    };
}

TEST_F(RecordingTest, UnsetRecordsNothingAndSaysNothing) {
    const Recording r = startRecording(kTarget);
    ASSERT_NE(r.slot, nullptr);
    EXPECT_FALSE(r.slot->recording());
    EXPECT_EQ(r.slot->path(), "");
    EXPECT_EQ(r.notice, "");
    // With nothing to record, not even the folder is made.
    EXPECT_FALSE(fs::exists(dir_ + "/.quillmoor/recordings"));
}

TEST_F(RecordingTest, OnRecordsIntoTheRecordingsFolderAndEverySampleTakenReachesIt) {
    setRecord("on");
    // Declared outside the block so the file can be read after the slot and its recorder are gone.
    std::string path;
    {
        const Recording r = startRecording(kTarget);
        ASSERT_TRUE(r.slot->recording()) << r.notice;
        EXPECT_FALSE(r.failed);
        EXPECT_THAT(r.notice, StartsWith("recording to " + dir_ + "/.quillmoor/recordings/db1-"));
        path = r.slot->path();
        // Without a copy the notice ends with the path, so cutting off its 13 leading characters
        // must leave exactly that.
        EXPECT_EQ(path, r.notice.substr(std::string("recording to ").size()));
        int calls = 0;
        auto sample = recordedSampler(fakeSampler(calls), r.slot);
        for (int i = 0; i < 3; ++i) {
            const auto taken = sample(monitor::Wanted{}, StatementLimits{});
            // The loop counts from 0 and the fake from 1, so i == 1 is the call that fails.
            EXPECT_EQ(taken.ok(), i != 1);
            if (taken.ok()) {
                EXPECT_EQ(taken.value().connectionsUsed, 41 + i);
            }
        }
    }                               // the recorder goes with the last hold on it, and commits
    EXPECT_EQ(samplesIn(path), 2);  // the failed sample left nothing behind
}

TEST_F(RecordingTest, AFileThatIsThereOrADatabaseIsRefusedWithAReason) {
    // One byte is enough: what matters is that the path exists, not what the file holds.
    const std::string taken = dir_ + "/taken.sqlite";
    { std::ofstream(taken) << "x"; }
    setRecord(taken);
    const Recording exists = startRecording(kTarget);
    EXPECT_FALSE(exists.slot->recording());
    EXPECT_TRUE(exists.failed);
    EXPECT_THAT(exists.notice, HasSubstr("not recording: " + taken + ": File exists"));

    // The second start has a slot of its own, so the refusal above does not carry over.
    setRecord("postgresql://u@h/history");
    const Recording database = startRecording(kTarget);
    EXPECT_TRUE(database.failed);
    EXPECT_THAT(database.notice, HasSubstr("not supported"));
}

TEST_F(RecordingTest, ARecordingAskedForInTheViewIsMadeByTheSamplerWithItsNextSample) {
    const Recording r = startRecording(kTarget);
    const auto path = defaultRecordingPath(kTarget);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_THAT(path.value(), StartsWith(dir_ + "/.quillmoor/recordings/db1-"));
    r.slot->ask(path.value());
    // The path is known as soon as it is asked for, but recording() stays false until a sample has
    // settled the slot.
    EXPECT_FALSE(r.slot->recording());
    EXPECT_FALSE(fs::exists(path.value()));  // asking touches no file
    EXPECT_EQ(r.slot->path(), path.value());
    int calls = 0;
    auto sample = recordedSampler(fakeSampler(calls), r.slot);
    (void)sample(monitor::Wanted{}, StatementLimits{});
    EXPECT_TRUE(r.slot->recording());
    EXPECT_TRUE(fs::exists(path.value()));
    const auto started = r.slot->takeNotice();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->text, "recording to " + path.value());
    EXPECT_FALSE(started->error);
    EXPECT_FALSE(r.slot->takeNotice());  // said once

    // Asked for a file that is there: the sampler says why not, and the view goes on.
    const Recording other = startRecording(kTarget);
    // The first slot still records into this file, so its path is taken.
    other.slot->ask(path.value());
    // A fresh counter makes this the fake's first call, which succeeds; the error checked below
    // comes from the recording alone.
    int otherCalls = 0;
    (void)recordedSampler(fakeSampler(otherCalls), other.slot)(monitor::Wanted{}, StatementLimits{});
    EXPECT_FALSE(other.slot->recording());
    const auto refused = other.slot->takeNotice();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->error);
    EXPECT_THAT(refused->text, HasSubstr("not recording: " + path.value() + ": File exists"));
}

// Nothing listens on port 1: the copy fails at once, which the slot says once, password masked.
const std::string kCopyTo =
    "host=127.0.0.1 port=1 dbname=history user=rec password=sekret-9 connect_timeout=2";
// The text the notices may show: the password is left out, and so is connect_timeout.
const std::string kCopyShown = "host=127.0.0.1 port=1 dbname=history user=rec";

// Looks every 10 ms, since nothing here signals that the copy has failed. Gives nothing once the
// limit has passed, which the caller's assertion then reports.
std::optional<RecordingSlot::Notice> noticeWithin(RecordingSlot& slot, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (auto n = slot.takeNotice()) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Follows a copy that can never connect: the start still succeeds and names the destination, the
// failure comes later through the slot as a notice, and the file goes on taking samples.
TEST_F(RecordingTest, ACopyAloneRecordsIntoTheDefaultPlaceAndNeverShowsThePassword) {
    // The file is the copy's staging: `record` off does not take it away.
    platform::settings::global().setFileValues({{"record", "off"}, {"record_to", kCopyTo}});
    std::string path;
    {
        const Recording r = startRecording(kTarget);
        ASSERT_TRUE(r.slot->recording()) << r.notice;
        EXPECT_FALSE(r.failed);
        EXPECT_THAT(r.notice, StartsWith("recording to " + dir_ + "/.quillmoor/recordings/db1-"));
        EXPECT_THAT(r.notice, ::testing::EndsWith(".sqlite and copying it to " + kCopyShown));
        int calls = 0;
        auto sample = recordedSampler(fakeSampler(calls), r.slot);
        (void)sample(monitor::Wanted{}, StatementLimits{});
        // The limit is well above the 2 seconds of connect_timeout, so a slow machine does not
        // fail the test.
        const auto refused = noticeWithin(*r.slot, std::chrono::seconds(20));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->error);
        EXPECT_THAT(refused->text, StartsWith("not copying the recording to " + kCopyShown + ": "));
        EXPECT_THAT(refused->text, Not(HasSubstr("sekret-9")));
        (void)sample(monitor::Wanted{}, StatementLimits{});
        (void)sample(monitor::Wanted{}, StatementLimits{});
        // The copy's failure has not ended the recording itself.
        EXPECT_TRUE(r.slot->recording());
        path = r.slot->path();
    }
    EXPECT_EQ(samplesIn(path), 2);  // the second of three samples failed
}

// Covers a string that fails to parse, where the recording starts but is marked as failed, and
// then a slot built directly with a string that parses, whose copy starts along with the recording
// asked for.
TEST_F(RecordingTest, ACopyThatCannotStartLeavesTheRecordingToItsFile) {
    const std::string file = dir_ + "/mine.sqlite";
    // The quote after host= is never closed, so parsing fails before any connection is tried.
    platform::settings::global().setFileValues(
        {{"record", file}, {"record_to", "host='db1 password=sekret-9"}});
    const Recording r = startRecording(kTarget);
    EXPECT_TRUE(r.slot->recording());
    EXPECT_TRUE(r.failed);
    EXPECT_THAT(r.notice, StartsWith("recording to " + file +
                                     "; not copying it: the connection string cannot be read"));
    // A shorter piece than the whole password, so a message quoting part of the string is caught
    // too.
    EXPECT_THAT(r.notice, Not(HasSubstr("sekret")));

    // A recording asked for in the view is copied as well.
    RecordingSlot slot(record::RecordingTarget{"db1", "shop", "watcher"}, kCopyTo);
    slot.ask(dir_ + "/asked.sqlite");
    // The slot lives on the stack, so the pointer made below has a deleter that does nothing; the
    // usual one would try to delete it.
    int calls = 0;
    (void)recordedSampler(fakeSampler(calls), std::shared_ptr<RecordingSlot>(&slot, [](RecordingSlot*) {}))(
        monitor::Wanted{}, StatementLimits{});
    // The slot's own notice comes before the copy's, so this reads the start even if the
    // connection has already failed.
    const auto started = slot.takeNotice();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->text, "recording to " + dir_ + "/asked.sqlite and copying it to " + kCopyShown);
}

// Goes through a whole cycle in one slot: start, stop, start again, then a stop and a start in one
// step. The samples share one counter, so only the second of them fails.
TEST_F(RecordingTest, AStopAskedForInTheViewClosesTheFileAndStartingAgainMakesANewOne) {
    const Recording r = startRecording(kTarget);
    const auto first = defaultRecordingPath(kTarget);
    ASSERT_TRUE(first.ok()) << first.error();
    r.slot->ask(first.value());
    int calls = 0;
    auto sample = recordedSampler(fakeSampler(calls), r.slot);
    (void)sample(monitor::Wanted{}, StatementLimits{});
    ASSERT_TRUE(r.slot->recording());
    (void)r.slot->takeNotice();

    r.slot->askToStop();
    EXPECT_FALSE(r.slot->recording());                // the view shows it stopping at once
    // SQLite keeps the -wal file beside the database while a connection in write-ahead mode is
    // open, so its presence shows the file is not closed yet.
    EXPECT_TRUE(fs::exists(first.value() + "-wal"));  // but the sampler closes the file
    // The sample after the stop fails (calls == 2): the file is closed all the same.
    EXPECT_FALSE(sample(monitor::Wanted{}, StatementLimits{}).ok());
    const auto stopped = r.slot->takeNotice();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->text, "recording stopped; the file is " + first.value());
    EXPECT_FALSE(stopped->error);
    // Closed cleanly: its write-ahead log folded in, every sample in the file itself.
    EXPECT_FALSE(fs::exists(first.value() + "-wal"));
    // Only the first sample came before the stop.
    EXPECT_EQ(samplesIn(first.value()), 1);
    (void)sample(monitor::Wanted{}, StatementLimits{});
    EXPECT_EQ(samplesIn(first.value()), 1);  // nothing written after the stop
    EXPECT_FALSE(r.slot->takeNotice());

    // Started again within the same second: a file of its own beside the first.
    const auto second = defaultRecordingPath(kTarget);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(second.value(), first.value());
    r.slot->ask(second.value());
    (void)sample(monitor::Wanted{}, StatementLimits{});
    EXPECT_TRUE(r.slot->recording());
    EXPECT_EQ(r.slot->takeNotice()->text, "recording to " + second.value());
    // The latest sample went to the second file, so the first still holds its one row.
    EXPECT_EQ(samplesIn(first.value()), 1);

    // A stop and a new start carried out together are both said.
    r.slot->askToStop();
    // The order matters: asked for before the stop, this path would be ignored because a recording
    // is under way.
    r.slot->ask(dir_ + "/third.sqlite");
    (void)sample(monitor::Wanted{}, StatementLimits{});
    EXPECT_EQ(r.slot->takeNotice()->text, "recording stopped; the file is " + second.value() +
                                              "; recording to " + dir_ + "/third.sqlite");
    EXPECT_EQ(r.slot->path(), dir_ + "/third.sqlite");
}

TEST_F(RecordingTest, AStopWithNothingRecordedDoesNothing) {
    const Recording r = startRecording(kTarget);
    r.slot->askToStop();
    // Called directly, without a sample. The stop above left no mark, as there was no recorder, so
    // this returns early and says nothing.
    r.slot->settle();
    EXPECT_FALSE(r.slot->takeNotice());
    EXPECT_FALSE(r.slot->recording());
}

}  // namespace
}  // namespace quillmoor::live
