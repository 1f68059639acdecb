// A TCP port of the test's own on the loopback address.
#include "loopback_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmoor::testing {

LoopbackPort::LoopbackPort(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    if (listening) ::listen(fd, 8);
}

LoopbackPort::~LoopbackPort() { close(); }

void LoopbackPort::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace quillmoor::testing
