// The other tabs' statements: which server version they are written for.
#include "monitor/tab_figures.hpp"

#include <gtest/gtest.h>

#include "monitor/locks.hpp"
#include "monitor/scripted_server_test.hpp"

namespace quillmoor::monitor {
namespace {
using testing::fails;
using testing::ScriptedServer;
using namespace std::chrono_literals;

TEST(TabFigures, TheVersionOfTheSessionsConnectionIsUsedWithoutAskingTheServer) {
    Wanted wanted;
    wanted.locks = true;
    for (const int version : {120022, 140000}) {
        ScriptedServer server;
        server.answers = {fails("no locks today")};
        TabFigureReader reader;
        const auto figures = reader.read(server.exec(), wanted, 500ms, version);
        // The lock wait's start is read from 14 on: the text shows which version it was written for.
        ASSERT_EQ(server.asked, std::vector<std::string>{locksStatement(version, std::nullopt, 500ms)});
        EXPECT_EQ(server.asked[0].find("waitstart") != std::string::npos, version >= 140000);
        EXPECT_EQ(figures.errors, std::vector<std::string>{"locks: no locks today"});
    }
    // Without it, the server is asked once.
    ScriptedServer server;
    server.answers = {fails("gone")};
    TabFigureReader reader;
    reader.read(server.exec(), wanted, 500ms);
    ASSERT_EQ(server.asked.size(), 1u);
    EXPECT_NE(server.asked[0].find("server_version_num"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::monitor
