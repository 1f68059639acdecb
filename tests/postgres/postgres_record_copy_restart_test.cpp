// A copy of a recording through a server that goes down and comes back: the recording goes on
// in its file, the copy says once that it fails, and catches up with everything when the server
// is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record/pg_shipper.hpp"
#include "record_copy_support.hpp"

namespace quillmoor::testing {
namespace {

using namespace copytest;

// Asked on a connection of its own: the shared one does not survive the restart.
std::string freshCell(const std::string& sql) {
    auto c = connect(adminConnInfo());
    auto r = c.exec(sql);
    if (!r) throw std::runtime_error(sql + ": " + r.error());
    return r.value().text(0, 0).value();
}

TEST(RecordCopyRestart, ADownServerLeavesTheRecordingGoingAndIsCaughtUpWhenBack) {
    const std::string schema = "qm_copy_restart";
    prepareRole();
    dropSchema(schema);
    Folder folder;
    const std::string file = folder.file("a.sqlite");
    auto recorder = recorderAt(file);
    auto shipper = std::make_shared<record::PgShipper>(copierOf(file, schema), 20ms);
    recorder->onCommit([shipper] { shipper->wake(); });
    recorder->add(sample(0));
    ASSERT_TRUE(shipper->settle(30s));

    stopServer();
    for (int n = 1; n < 5; ++n) recorder->add(sample(n));
    const auto down = shipper->waitNotice(30s);
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->error);
    EXPECT_THAT(down->text, HasSubstr("(the file keeps it; trying again)"));
    EXPECT_THAT(down->text, Not(HasSubstr(kPassword)));
    for (int n = 5; n < 8; ++n) recorder->add(sample(n));
    EXPECT_TRUE(recorder->recording());
    EXPECT_EQ(fileRows(file, "samples"), 8);
    EXPECT_FALSE(shipper->takeNotice());  // said once, however often it was tried

    startServer();
    recorder->add(sample(8));
    ASSERT_TRUE(shipper->settle(60s));
    const std::string recording = freshCell("select id::text from " + schema + ".recordings");
    EXPECT_EQ(freshCell("select count(*) from " + schema + ".samples where recording = '" + recording + "'"),
              "9");
    EXPECT_EQ(freshCell("select count(*) from " + schema + ".session_rows"),
              std::to_string(fileRows(file, "session_rows")));
    const auto back = shipper->takeNotice();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->error);
}

}  // namespace
}  // namespace quillmoor::testing
