// A session's client and kind as the table and the detail box show them.
#include "live/screen/session_text.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

TEST(SessionText, TheClientReadsAsAddressAndPortOrSaysWhyItHasNone) {
    struct Case {
        std::string type;  // empty: a client backend
        std::string client;
        std::optional<std::int64_t> port;
        std::string shown;
    };
    const Case cases[] = {
        {"", "10.0.0.7", 53122, "10.0.0.7:53122"},
        {"", "::1", 53122, "[::1]:53122"},
        {"", "fe80::1%eth0", 5, "[fe80::1%eth0]:5"},
        {"", "db1.example.org", 40000, "db1.example.org:40000"},
        {"", "", -1, "local"},
        // The server shows neither address nor port of a session this role may not see.
        {"", "", std::nullopt, "hidden"},
        {"walsender", "10.0.0.8", 41000, "10.0.0.8:41000"},
        {"walsender", "", -1, "local"},
        {"checkpointer", "", std::nullopt, ""},
        // Outside text is made safe: an escape sequence in a host name is shown, not sent.
        {"", "evil\x1b[2Jhost", 1, "evil\\x1b[2Jhost:1"},
    };
    for (const auto& c : cases) {
        monitor::Backend b;
        b.backendType = c.type;
        b.client = c.client;
        b.clientPort = c.port;
        EXPECT_EQ(clientText(b), c.shown) << c.type << " " << c.client;
    }
}

TEST(SessionText, AProcessIsNamedByItsTypeAndASessionAsAClientBackend) {
    monitor::Backend b;
    EXPECT_EQ(backendTypeText(b), "client backend");
    b.backendType = "autovacuum worker";
    EXPECT_EQ(backendTypeText(b), "autovacuum worker");
}

}  // namespace
}  // namespace quillmoor::live::screen
