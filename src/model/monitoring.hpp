// Records of the monitoring queries: sessions per user and the connection gauge.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::model {

/// One row of the sessions query.
struct Session {
    std::string Username;
    std::int64_t Count = 0;
    bool operator==(const Session&) const = default;
};

/// Connections in use (`I`) against the server's connection limit (`I1`).
struct Guage {
    std::int64_t I = 0;
    std::int64_t I1 = 0;
    bool operator==(const Guage&) const = default;
};

}  // namespace quillmoor::model
