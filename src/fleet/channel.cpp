// One server's connection as the fleet's engine drives it: steps that never block.
#include "fleet/channel.hpp"

#include <utility>

#include "fleet/resolver.hpp"
#include "platform/pg/conninfo.hpp"

namespace quillmoor::fleet {
namespace {

// The host name to look up first, if the settings name one and give no address of their own.
std::string nameToLookUp(const platform::pg::Libpq& lib, const platform::pg::ConnectSettings& settings) {
    std::string host, hostaddr;
    if (auto parsed = platform::pg::parseConnInfo(lib, settings.conninfo)) {
        for (const auto& [keyword, value] : parsed.value()) {
            if (keyword == "host") host = value;
            if (keyword == "hostaddr") hostaddr = value;
        }
    }
    // Read second, so that these override the connection string; an empty value overrides nothing.
    for (const auto& [keyword, value] : settings.extra) {
        if (keyword == "host" && !value.empty()) host = value;
        if (keyword == "hostaddr" && !value.empty()) hostaddr = value;
    }
    return hostaddr.empty() && needsLookUp(host) ? host : "";
}

// Puts a name lookup in front of the connection's own steps. While resolving_ is set, advance()
// asks the resolver; once an address is there, afterLookUp() hands over to conn_. The resolver is
// not owned and must outlive the channel.
class ConnectionChannel final : public Channel {
public:
    ConnectionChannel(const platform::pg::Libpq& lib, platform::pg::ConnectSettings settings,
                      Resolver* resolver, std::chrono::milliseconds maxAge)
        : conn_(lib), settings_(std::move(settings)), resolver_(resolver), maxAge_(maxAge) {
        // Without a resolver name_ stays empty, so connect() never reaches afterLookUp() and its
        // use of the pointer.
        if (resolver_ != nullptr) name_ = nameToLookUp(lib, settings_);
    }
    Step connect() override {
        conn_.close();
        // An error left from an earlier lookup would otherwise hide the connection's own in
        // error().
        error_.clear();
        if (name_.empty()) return conn_.connect(settings_);
        resolving_ = true;
        // An answer that is already there is used at once, without a round of waiting.
        return afterLookUp();
    }
    Step send(std::string_view sql) override { return conn_.send(sql); }
    Step advance() override { return resolving_ ? afterLookUp() : conn_.advance(); }
    // The -1 keeps the channel out of Engine::watches() and is what Engine::nudge() looks for.
    int socket() const override { return resolving_ ? -1 : conn_.socket(); }
    short events() const override { return conn_.events(); }
    bool connected() const override { return !resolving_ && conn_.connected(); }
    platform::sys::Result<platform::pg::QueryResult> outcome() override { return conn_.outcome(); }
    std::string error() const override { return error_.empty() ? conn_.error() : error_; }
    void close() override {
        // The engine may close an attempt that timed out in the middle of its lookup.
        resolving_ = false;
        conn_.close();
    }

private:
    Step afterLookUp() {
        auto answer = resolver_->answer(name_, maxAge_);
        // An empty optional means no answer yet; a lookup that failed is an answer holding an
        // error.
        if (!answer) return Step::Waiting;
        resolving_ = false;
        if (!*answer) {
            error_ = answer->error();
            return Step::Failed;
        }
        // The name stays the host, for the password file and for checking a certificate.
        platform::pg::ConnectSettings withAddress = settings_;
        // Added to a copy, so settings_ keeps no address and each connect() asks the resolver
        // again.
        withAddress.extra.emplace_back("hostaddr", answer->value());
        return conn_.connect(withAddress);
    }

    platform::pg::AsyncConnection conn_;
    platform::pg::ConnectSettings settings_;
    Resolver* resolver_;
    std::chrono::milliseconds maxAge_;
    std::string name_;
    bool resolving_ = false;
    std::string error_;
};

}  // namespace

std::unique_ptr<Channel> connectionChannel(const platform::pg::Libpq& lib,
                                           platform::pg::ConnectSettings settings, Resolver* resolver,
                                           std::chrono::milliseconds maxAge) {
    return std::make_unique<ConnectionChannel>(lib, std::move(settings), resolver, maxAge);
}

}  // namespace quillmoor::fleet
