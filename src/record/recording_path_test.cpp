// Tests of where the `record` setting sends a recording.
#include "record/recording_path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quillmoor::record {
namespace {

// The zone is pinned to UTC before the first call because a default file name carries local time;
// otherwise the expected 080000 would depend on the machine running the test.
TEST(RecordingPathTest, OffOnOrAFileName) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto start = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15 08:00:00 UTC
    struct Case {
        std::string value, profile;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", "db1", std::nullopt},
        {"OFF", "db1", std::nullopt},
        {"0", "db1", std::nullopt},
        {"on", "db1", "/home/u/.quillmoor/recordings/db1-20270115-080000.sqlite"},
        {"True", "db.example.com", "/home/u/.quillmoor/recordings/db.example.com-20270115-080000.sqlite"},
        // A socket folder as the host: no folders, no escape from the recordings folder.
        {"1", "/run/pg", "/home/u/.quillmoor/recordings/_run_pg-20270115-080000.sqlite"},
        {"yes", "..", "/home/u/.quillmoor/recordings/server..-20270115-080000.sqlite"},
        {"/var/tmp/incident.sqlite", "db1", "/var/tmp/incident.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto path = recordingPath(c.value, "/home/u", c.profile, start);
        ASSERT_TRUE(path.ok()) << path.error();
        // This compares optionals, so an off value must give a successful result that holds
        // nothing, which is not the same as a refusal.
        EXPECT_EQ(path.value(), c.expected);
    }
    // Both forms of a connection string, the URI and the key=value list, must fail instead of
    // being taken as file names.
    for (const char* refused : {"postgresql://u@h/history", "host=h dbname=history"})
        EXPECT_FALSE(recordingPath(refused, "/home/u", "db1", start).ok()) << refused;
}

TEST(RecordingPathTest, TheFolderIsMadeForTheUserAlone) {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/qm-recfolder-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    ASSERT_TRUE(makeRecordingFolder(dir + "/recordings/a.sqlite").ok());
    ASSERT_TRUE(makeRecordingFolder(dir + "/recordings/b.sqlite").ok());  // already there: fine
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/recordings").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Here the parent `no` is missing as well, and the call must fail, not create the whole chain.
    EXPECT_FALSE(makeRecordingFolder(dir + "/no/such/c.sqlite").ok());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillmoor::record
