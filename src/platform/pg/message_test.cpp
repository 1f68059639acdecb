// The client library's messages lose their closing line ends and nothing else.
#include "platform/pg/message.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::pg {
namespace {

TEST(TrimmedMessage, DropsOnlyTheClosingLineEnds) {
    struct Case {
        const char* message;
        std::string trimmed;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"\n", ""},
        {"FATAL:  password authentication failed\n", "FATAL:  password authentication failed"},
        {"could not connect\r\n\n", "could not connect"},
        {"ERROR:  syntax error\nLINE 1: selec 1\n", "ERROR:  syntax error\nLINE 1: selec 1"},
        {"  keeps its spaces  ", "  keeps its spaces  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message == nullptr ? "(null)" : c.message);
        EXPECT_EQ(trimmedMessage(c.message), c.trimmed);
    }
}

}  // namespace
}  // namespace quillmoor::platform::pg
