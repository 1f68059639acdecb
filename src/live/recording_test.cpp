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

#include "platform/settings/store.hpp"
#include "platform/sys/home.hpp"

namespace quillmoor::live {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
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

std::int64_t samplesIn(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM samples", -1, &st, nullptr);
    const std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST_F(RecordingTest, UnsetRecordsNothingAndSaysNothing) {
    const Recording r = startRecording({"db1", "shop", "watcher"});
    EXPECT_EQ(r.recorder, nullptr);
    EXPECT_EQ(r.notice, "");
    EXPECT_FALSE(fs::exists(dir_ + "/.quillmoor/recordings"));
}

TEST_F(RecordingTest, OnRecordsIntoTheRecordingsFolderAndEverySampleTakenReachesIt) {
    setRecord("on");
    const Recording r = startRecording({"db1", "shop", "watcher"});
    ASSERT_NE(r.recorder, nullptr) << r.notice;
    EXPECT_FALSE(r.failed);
    EXPECT_THAT(r.notice, StartsWith("recording to " + dir_ + "/.quillmoor/recordings/db1-"));
    EXPECT_EQ(r.recorder->path(), r.notice.substr(std::string("recording to ").size()));

    int calls = 0;
    SampleFunction fake = [&calls](bool, StatementLimits) -> platform::sys::Result<monitor::Snapshot> {
        if (++calls == 2) return platform::sys::Result<monitor::Snapshot>::failure("server gone");
        monitor::Snapshot s;
        s.connectionsUsed = 40 + calls;
        return platform::sys::Result<monitor::Snapshot>::success(s);
    };
    auto sample = recordedSampler(fake, r.recorder);
    for (int i = 0; i < 3; ++i) {
        const auto taken = sample(false, StatementLimits{});
        EXPECT_EQ(taken.ok(), i != 1);
        if (taken.ok()) {
            EXPECT_EQ(taken.value().connectionsUsed, 41 + i);
        }
    }
    r.recorder->flush();
    EXPECT_EQ(samplesIn(r.recorder->path()), 2);  // the failed sample left nothing behind
}

TEST_F(RecordingTest, AFileThatIsThereOrADatabaseIsRefusedWithAReason) {
    const std::string taken = dir_ + "/taken.sqlite";
    { std::ofstream(taken) << "x"; }
    setRecord(taken);
    const Recording exists = startRecording({"db1", "shop", "watcher"});
    EXPECT_EQ(exists.recorder, nullptr);
    EXPECT_TRUE(exists.failed);
    EXPECT_THAT(exists.notice, HasSubstr("not recording: " + taken + ": File exists"));

    setRecord("postgresql://u@h/history");
    const Recording database = startRecording({"db1", "shop", "watcher"});
    EXPECT_TRUE(database.failed);
    EXPECT_THAT(database.notice, HasSubstr("not supported"));
}

}  // namespace
}  // namespace quillmoor::live
