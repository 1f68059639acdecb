// Tests of which live-view events reach the activity log, and of the `dashboard` setting.
#include "live/log.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "live/setting.hpp"
#include "log_fixture.hpp"
#include "platform/settings/store.hpp"

namespace quillmoor::live {
namespace {

// Collects entries in memory in place of the activity log, so that the tests can count them and
// compare their fields. Most LiveLog tests hand its sink to a log, call the event methods in some
// order and check what was recorded. The tests built on the log directory fixture cover the
// default sink and the setting as read from the store, and one more checks which words switch the
// live view on.
struct Recorded {
    std::vector<logger::Log> entries;
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the log uses the sink.
    LiveLog::Sink sink() {
        return [this](const logger::Log& e) { entries.push_back(e); };
    }
};

TEST(LiveLog, ALostAndARegainedConnectionAreRecordedOnceEachNotPerRetry) {
    Recorded r;
    LiveLog log("db.example", r.sink());
    log.sampled();
    log.sampled();
    EXPECT_TRUE(r.entries.empty());
    log.failed("connection refused");
    log.failed("connection refused");
    // A different error during the same loss is dropped too; the entry keeps the first one,
    // "connection refused".
    log.failed("timeout");
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].Type, "warn");
    EXPECT_EQ(r.entries[0].LogDetail, "live view connection lost");
    EXPECT_EQ(r.entries[0].Fields, (logger::Fields{{"host", std::string("db.example")},
                                                   {"error", std::string("connection refused")}}));
    log.sampled();
    log.sampled();
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[1].Type, "info");
    EXPECT_EQ(r.entries[1].LogDetail, "live view connection regained");
    // The regained connection reset the state, so this failure is a new loss and makes the third
    // entry.
    log.failed("again");
    EXPECT_EQ(r.entries.size(), 3u);
}

// The log starts out as not down, so the very first failure already counts as a change and is
// recorded.
TEST(LiveLog, AFailureBeforeAnySampleCountsAsLost) {
    Recorded r;
    LiveLog log("h", r.sink());
    log.failed("password authentication failed for user \"x\"");
    log.failed("password authentication failed for user \"x\"");
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].LogDetail, "live view connection lost");
}

TEST(LiveLog, RequestsOpeningAndClosingEachLeaveOneEntry) {
    Recorded r;
    LiveLog log("h", r.sink());
    log.opened("app", "watcher");
    log.backendRequest({BackendRequestKind::Cancel, 41, "ann"}, true, "");
    // The three requests cover the three outcomes: true gives done, false gives gone, and an empty
    // optional gives refused along with the error text.
    log.backendRequest({BackendRequestKind::Terminate, 42, "bob"}, false, "");
    log.backendRequest({BackendRequestKind::Terminate, 43, "cy"}, std::nullopt, "must be a superuser");
    log.closed(75);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(r.entries[0].LogDetail, "live view opened");
    EXPECT_EQ(r.entries[0].Fields, (logger::Fields{{"host", std::string("h")},
                                                   {"database", std::string("app")},
                                                   {"user", std::string("watcher")}}));
    EXPECT_EQ(r.entries[1].LogDetail, "live view cancelled a query");
    EXPECT_EQ(r.entries[1].Fields.at("outcome"), logger::FieldValue(std::string("done")));
    // The pid is compared as a 64-bit integer, the type it must have been stored with to be equal.
    EXPECT_EQ(r.entries[1].Fields.at("pid"), logger::FieldValue(std::int64_t{41}));
    EXPECT_EQ(r.entries[2].LogDetail, "live view terminated a backend");
    EXPECT_EQ(r.entries[2].Fields.at("outcome"), logger::FieldValue(std::string("gone")));
    EXPECT_EQ(r.entries[3].Type, "warn");
    EXPECT_EQ(r.entries[3].Fields.at("outcome"), logger::FieldValue(std::string("refused")));
    EXPECT_EQ(r.entries[3].Fields.at("error"), logger::FieldValue(std::string("must be a superuser")));
    EXPECT_EQ(r.entries[4].LogDetail, "live view closed");
    EXPECT_EQ(r.entries[4].Fields.at("seconds"), logger::FieldValue(std::int64_t{75}));
}

class LiveLogFile : public testing::LogDirFixture {};

// No sink is passed here, so the entry goes through logger::Lgr and is read back from the log file
// as a formatted line.
TEST_F(LiveLogFile, TheDefaultSinkIsTheActivityLog) {
    LiveLog log("h");
    log.closed(3);
    EXPECT_EQ(logLines(), std::vector<std::string>{"level=info msg=\"live view closed\" host=h seconds=3"});
}

TEST(LiveSetting, OnlyTheWordLiveInAnyCaseTurnsTheViewOn) {
    for (const char* on : {"live", "LIVE", "Live", "lIvE"}) EXPECT_TRUE(liveDashboard(on)) << on;
    // Near misses: spaces around the word are not trimmed, a longer or shorter word does not
    // match, and the last one has a non-ASCII letter in place of the i, which ignoring case must
    // not treat as equal.
    for (const char* off : {"", "0", "off", "shell", " live", "live ", "lives", "liv", "l\xc4\xb1ve"})
        EXPECT_FALSE(liveDashboard(off)) << off;
}

TEST_F(LiveLogFile, TheSettingIsReadThroughTheStore) {
    auto& store = platform::settings::global();
    // Expects the store to hold no live value for the setting at this point; an unset one leaves
    // the view off.
    EXPECT_FALSE(liveDashboardWanted());
    store.setFileValues({{"dashboard", "Live"}});
    EXPECT_TRUE(liveDashboardWanted());
    // The same process sees the new value, so the setting must be looked up on each call and not
    // remembered from the first.
    store.setFileValues({{"dashboard", "plain"}});
    EXPECT_FALSE(liveDashboardWanted());
}

}  // namespace
}  // namespace quillmoor::live
