// Test helper: runs a table of settings-file texts through one reader.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/settings/readers.hpp"

namespace quillmoor::platform::settings::testing {

/// One text and what the reader must make of it: the settings, or nullopt for a refusal.
struct ReaderCase {
    std::string name;
    std::string text;
    std::optional<Values> expected;
};

/// Checks every case of the table against the reader.
inline void expectCases(Reader reader, const std::vector<ReaderCase>& cases) {
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = reader(c.text);
        if (!c.expected) {
            EXPECT_FALSE(got.ok()) << "read as " << ::testing::PrintToString(got ? got.value() : Values{});
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got.value(), *c.expected);
    }
}

/// `count` copies of `piece`.
inline std::string repeat(std::string_view piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

inline constexpr size_t deep = 1'000'000;

}  // namespace quillmoor::platform::settings::testing
