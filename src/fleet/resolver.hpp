// Host names looked up off the sampling thread: the client would look a name up inside its
// first step and block every other server's sampling for as long as the lookup takes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/result.hpp"

namespace quillmoor::fleet {

/// True when `host` is a name to look up: not empty, not a socket directory (a leading "/" or
/// "@"), not a numeric address, not a list of hosts.
bool needsLookUp(const std::string& host);

/// Looks names up, each on a thread of its own, and keeps the answers for a while.
class Resolver {
public:
    /// One address for the name (in the form the client takes as `hostaddr`), or why there is none.
    using LookUp = std::function<platform::sys::Result<std::string>(const std::string& name)>;
    /// With the system's resolver by default.
    explicit Resolver(LookUp lookUp = {});
    /// Lookups still under way finish on their own and their answers are dropped.
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    /// Readable when a lookup has finished since the last drain(); -1 when none could be made.
    int fd() const;
    void drain();

    /// The answer for `name` when one younger than `maxAge` is kept; otherwise starts a lookup
    /// (unless one is under way) and gives nothing.
    std::optional<platform::sys::Result<std::string>> answer(const std::string& name,
                                                             std::chrono::milliseconds maxAge);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillmoor::fleet
