// Tests of the words the header uses for a connection's link.
#include "database/link.hpp"

#include <gtest/gtest.h>

namespace quillmoor::database {
namespace {

using platform::pg::LinkFacts;

// Sets Options even when the mode is all that matters, because linkText gives an empty text for a
// profile without them, whatever the facts say.
model::HostDetails withMode(const std::string& mode) {
    model::HostDetails p{"", "h", "d", "u"};
    p.Options = model::ConnectionOptions{};
    p.Options->SslMode = mode;
    return p;
}

TEST(LinkText, NamesEncryptionVerificationAndAPooler) {
    // The facts are given in the order encrypted, protocol, pooled.
    const LinkFacts tls{true, "TLSv1.3", false};
    const LinkFacts plain{false, "", false};
    const LinkFacts pooledPlain{false, "", true};
    const struct {
        const char* mode;
        LinkFacts facts;
        std::string text;
    } cases[] = {
        {"verify-full", tls, "TLSv1.3 verified"},
        {"verify-ca", tls, "TLSv1.3 CA verified"},
        {"require", tls, "TLSv1.3 not verified"},
        {"prefer", tls, "TLSv1.3 not verified"},
        {"prefer", plain, "not encrypted"},
        {"disable", plain, "not encrypted"},
        {"prefer", pooledPlain, "not encrypted, via a pooler"},
        {"verify-full", LinkFacts{true, "", true}, "TLS verified, via a pooler"},
    };
    // The last case has encryption but no protocol name, so the text falls back to plain TLS.
    for (const auto& c : cases) EXPECT_EQ(linkText(withMode(c.mode), c.facts), c.text) << c.mode;
}

TEST(LinkText, SaysNothingForABasicProfileOrBeforeAConnection) {
    // Each check takes away one of the two inputs: first the Options while facts are present, then
    // the facts while Options are present.
    EXPECT_EQ(linkText(model::HostDetails{"", "h", "d", "u"}, LinkFacts{false, "", false}), "");
    EXPECT_EQ(linkText(withMode("prefer"), std::nullopt), "");
}

}  // namespace
}  // namespace quillmoor::database
