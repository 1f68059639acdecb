// Tests of how a profile becomes a fleet target: where it points, as its row shows it.
#include "fleet/run.hpp"

#include <gtest/gtest.h>

namespace quillmoor::fleet {
namespace {

TEST(FleetTarget, TheHostShowsItsPortWhenTheProfileGivesAnotherOne) {
    struct Case {
        std::string host;
        std::optional<int> port;  // none: a profile without connection options
        std::string shown;
    };
    const std::vector<Case> cases{
        {"db1.example", std::nullopt, "db1.example"},      {"db1.example", 5432, "db1.example"},
        {"db1.example", 6543, "db1.example:6543"},         {"::1", 6543, "[::1]:6543"},
        {"/run/postgresql", 5433, "/run/postgresql:5433"},
    };
    for (const Case& c : cases) {
        model::HostDetails profile{"pw", c.host, "app", "monitor"};
        if (c.port) {
            profile.Options = model::ConnectionOptions{};
            profile.Options->Port = *c.port;
        }
        const FleetTarget target = targetFor("name", profile);
        EXPECT_EQ(target.host, c.shown) << c.host;
        EXPECT_EQ(target.name, "name");
        // Where it connects is the settings' business, not the shown text's.
        const std::string port = "port=" + std::to_string(c.port.value_or(5432));
        EXPECT_NE(target.settings.conninfo.find(port), std::string::npos) << target.settings.conninfo;
    }
}

}  // namespace
}  // namespace quillmoor::fleet
