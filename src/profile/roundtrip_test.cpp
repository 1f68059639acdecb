// Property test: every profile written from valid UTF-8 values reads back to the same values.
#include <gtest/gtest.h>

#include <random>

#include "platform/text/utf8.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {
namespace {

using model::HostDetails;

/// Random valid UTF-8 text, weighted towards the characters the writer escapes or checks.
class TextGenerator {
public:
    explicit TextGenerator(std::uint32_t seed) : random_(seed) {}

    std::string next() {
        std::string out;
        const int length = pick(0, 24);
        for (int i = 0; i < length; ++i) platform::text::appendUtf8(out, nextChar());
        return out;
    }

private:
    char32_t nextChar() {
        static constexpr char32_t unusual[] = {'"',  '\\', '/',  '<',    '>',    '&',    '\n',   '\r',
                                               '\t', 0x00, 0x7F, 0x2028, 0x2029, 0xFFFD, 0xFEFF, 0x10FFFF};
        switch (pick(0, 6)) {
            case 0:
                return unusual[pick(0, static_cast<int>(std::size(unusual)) - 1)];
            case 1:
                return static_cast<char32_t>(pick(0x00, 0x1F));  // control characters
            case 2:
                return static_cast<char32_t>(pick(0x80, 0x7FF));  // two bytes
            case 3: {
                char32_t c;
                do c = static_cast<char32_t>(pick(0x800, 0xFFFF));
                while (c >= 0xD800 && c <= 0xDFFF);
                return c;  // three bytes, no surrogates
            }
            case 4:
                return static_cast<char32_t>(pick(0x10000, 0x10FFFF));  // four bytes
            default:
                return static_cast<char32_t>(pick(0x20, 0x7E));  // printable ASCII
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    std::mt19937 random_;
};

TEST(ProfileRoundTrip, GeneratedValuesReadBackUnchanged) {
    TextGenerator generate(20261221);
    for (int i = 0; i < 4000; ++i) {
        const HostDetails details{generate.next(), generate.next(), generate.next(), generate.next()};
        const std::string file = encodeProfile(details);

        // The writer leaves no raw control byte but the five line feeds, and no raw < > &.
        int lineFeeds = 0;
        for (char c : file) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n') ++lineFeeds;
            ASSERT_FALSE(b < 0x20 && b != '\n') << file;
            ASSERT_TRUE(c != '<' && c != '>' && c != '&') << file;
        }
        ASSERT_EQ(lineFeeds, 5) << file;
        ASSERT_EQ(file.find("\xe2\x80\xa8"), std::string::npos) << file;
        ASSERT_EQ(file.find("\xe2\x80\xa9"), std::string::npos) << file;

        const auto read = decodeProfile(file);
        ASSERT_TRUE(read.has_value()) << file;
        ASSERT_EQ(*read, details) << file;
    }
}

}  // namespace
}  // namespace quillmoor::profile
