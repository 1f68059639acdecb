// The fleet's activity-log lines, and the setting that opens the fleet view.
#include "fleet/log.hpp"

#include <gtest/gtest.h>

#include "fleet/setting.hpp"

namespace quillmoor::fleet {
namespace {

TEST(FleetLog, DownAndUpLinesNameTheHostStateAndError) {
    std::vector<logger::Log> entries;
    // The sink collects entries in place of the activity log; it captures the vector by reference,
    // so the vector is declared first and outlives the log.
    FleetLog log([&entries](const logger::Log& e) { entries.push_back(e); });
    ServerRow row;
    // Different from the host on purpose of the check below: the expected fields carry the host
    // and not this name.
    row.name = "db-1";
    row.host = "10.0.0.1";
    row.state = ServerState::Refused;
    log.changed(row, Transition{0, true, "Connection refused"});
    // changed() reads the state from the row, so the row is updated before the call, while the
    // transition's flag picks the down or up line.
    row.state = ServerState::Up;
    log.changed(row, Transition{0, false, ""});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Type, "warn");
    EXPECT_EQ(entries[0].LogDetail, "fleet server down");
    EXPECT_EQ(entries[0].Fields, (logger::Fields{{"host", std::string("10.0.0.1")},
                                                 {"state", std::string("refused")},
                                                 {"error", std::string("Connection refused")}}));
    EXPECT_EQ(entries[1].Type, "info");
    EXPECT_EQ(entries[1].LogDetail, "fleet server up");
    EXPECT_EQ(entries[1].Fields, (logger::Fields{{"host", std::string("10.0.0.1")}}));
}

TEST(FleetSetting, OnlyFleetInAnyLetterCaseOpensTheFleetView) {
    for (const char* yes : {"fleet", "FLEET", "Fleet"}) EXPECT_TRUE(fleetDashboard(yes)) << yes;
    // The whole value has to match: a trailing space is not trimmed and a longer word is not
    // accepted.
    for (const char* no : {"", "live", "fleet ", "fleets"}) EXPECT_FALSE(fleetDashboard(no)) << no;
}

}  // namespace
}  // namespace quillmoor::fleet
