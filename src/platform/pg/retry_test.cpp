// Which failures are worth trying again soon.
#include "platform/pg/retry.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::pg {
namespace {

using sys::ErrorKind;

TEST(MayPassOnRetry, ByKindAndByTheServersCode) {
    const struct {
        ErrorKind kind;
        const char* sqlstate;
        bool passes;
    } cases[] = {
        {ErrorKind::Connection, "", true},
        {ErrorKind::Connection, "57P01", true},  // terminated by an administrator
        {ErrorKind::Timeout, "", true},
        {ErrorKind::Other, "", true},
        {ErrorKind::LoginRefused, "", false},
        {ErrorKind::Cancelled, "", false},
        {ErrorKind::Decoding, "", false},
        {ErrorKind::Server, "57014", true},  // the server's statement time-out
        {ErrorKind::Server, "53300", true},  // too many connections
        {ErrorKind::Server, "40P01", true},  // deadlock
        {ErrorKind::Server, "55P03", true},  // lock not available
        {ErrorKind::Server, "08006", true},
        {ErrorKind::Server, "58030", true},
        {ErrorKind::Server, "", true},        // no code given
        {ErrorKind::Server, "42501", false},  // permission denied
        {ErrorKind::Server, "42P01", false},  // no such table
        {ErrorKind::Server, "22012", false},  // division by zero
        {ErrorKind::Server, "55000", false},  // object not in prerequisite state
        {ErrorKind::Server, "28P01", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayPassOnRetry(sys::Error{c.kind, "text", c.sqlstate}), c.passes)
            << static_cast<int>(c.kind) << " " << c.sqlstate;
}

}  // namespace
}  // namespace quillmoor::platform::pg
