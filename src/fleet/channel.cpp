// One server's connection as the fleet's engine drives it: steps that never block.
#include "fleet/channel.hpp"

#include <utility>

namespace quillmoor::fleet {
namespace {

class ConnectionChannel final : public Channel {
public:
    ConnectionChannel(const platform::pg::Libpq& lib, platform::pg::ConnectSettings settings)
        : conn_(lib), settings_(std::move(settings)) {}
    Step connect() override { return conn_.connect(settings_); }
    Step send(std::string_view sql) override { return conn_.send(sql); }
    Step advance() override { return conn_.advance(); }
    int socket() const override { return conn_.socket(); }
    short events() const override { return conn_.events(); }
    bool connected() const override { return conn_.connected(); }
    platform::sys::Result<platform::pg::QueryResult> outcome() override { return conn_.outcome(); }
    std::string error() const override { return conn_.error(); }
    void close() override { conn_.close(); }

private:
    platform::pg::AsyncConnection conn_;
    platform::pg::ConnectSettings settings_;
};

}  // namespace

std::unique_ptr<Channel> connectionChannel(const platform::pg::Libpq& lib,
                                           platform::pg::ConnectSettings settings) {
    return std::make_unique<ConnectionChannel>(lib, std::move(settings));
}

}  // namespace quillmoor::fleet
