// A TCP port of the test's own on the loopback address, for a server that refuses or never
// answers.
#pragma once

namespace quillmoor::testing {

/// A TCP socket bound to a free loopback port. Listening, it accepts connections and never
/// speaks (as a frozen server does); not listening, a connection to it is refused, and the port
/// stays reserved until close() or the object goes.
struct LoopbackPort {
    int fd = -1;
    int port = 0;  // 0 when no port could be had
    explicit LoopbackPort(bool listening);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    void close();
};

}  // namespace quillmoor::testing
