// Tests of the destination's connection string: how messages name it, and its password kept
// out of them however the string gives it.
#include "record/pg_destination.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoor::record {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PgDestination, NamesTheDestinationWithoutItsPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"host=db1 port=5433 dbname=history user=rec password=hunter",
         "host=db1 port=5433 dbname=history user=rec"},
        {"postgresql://rec:hunter@db1:5433/history?sslmode=require",
         "host=db1 port=5433 dbname=history user=rec"},
        {"postgresql://rec@db1/history?password=hunter", "host=db1 dbname=history user=rec"},
        {"password='hunter' dbname=history", "dbname=history"},
        {"sslmode=disable", "the default database"},
        // A password that is also the user's name is masked there too.
        {"user=hunter password=hunter", "user=********"},
    };
    for (const auto& [conninfo, shown] : cases) {
        auto d = PgDestination::parse(conninfo);
        ASSERT_TRUE(d.ok()) << conninfo << ": " << d.error();
        EXPECT_EQ(d.value().describe(), shown) << conninfo;
    }
}

TEST(PgDestination, MasksThePasswordInTextsAboutTheConnection) {
    auto d = PgDestination::parse("postgresql://rec:s3cr%21t@db1/history");
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.value().mask("connection to \"db1\" failed: password \"s3cr!t\" refused (s3cr!t)"),
              "connection to \"db1\" failed: password \"********\" refused (********)");
    auto none = PgDestination::parse("host=db1");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value().mask("any text"), "any text");
}

TEST(PgDestination, AStringTheClientCannotReadIsRefusedWithoutQuotingIt) {
    for (const char* bad :
         {"host=db1 password=abc def", "postgresql://rec:hunter@db1/x?nosuch=hunter", "host='hunter"}) {
        auto d = PgDestination::parse(bad);
        ASSERT_FALSE(d.ok()) << bad;
        EXPECT_THAT(d.error(), HasSubstr("cannot be read"));
        EXPECT_THAT(d.error(), Not(HasSubstr("hunter")));
        EXPECT_THAT(d.error(), Not(HasSubstr("def")));
    }
}

TEST(PgDestination, ConnectsInUtf8WithATimeOutAndANameUnlessTheStringGivesThem) {
    auto plain = PgDestination::parse("host=db1");
    ASSERT_TRUE(plain.ok());
    const platform::pg::Params want = {
        {"client_encoding", "UTF8"}, {"application_name", "quillmoor recording"}, {"connect_timeout", "10"}};
    EXPECT_EQ(plain.value().settings().conninfo, "host=db1");
    EXPECT_EQ(plain.value().settings().extra, want);
    auto given = PgDestination::parse("host=db1 connect_timeout=2 application_name=mine");
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(given.value().settings().extra, (platform::pg::Params{{"client_encoding", "UTF8"}}));
}

}  // namespace
}  // namespace quillmoor::record
