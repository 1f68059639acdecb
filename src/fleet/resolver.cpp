// Host names looked up off the sampling thread: the client would look a name up inside its
// first step and block every other server's sampling for as long as the lookup takes.
#include "fleet/resolver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quillmoor::fleet {
namespace {

using Clock = std::chrono::steady_clock;
using Answer = platform::sys::Result<std::string>;

// Blocks for as long as the system's lookup takes, so it belongs on a lookup thread. Of the
// addresses found, only the first is returned, as numeric text.
Answer systemLookUp(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        return Answer::failure("could not translate host name \"" + name +
                               "\" to address: " + ::gai_strerror(rc));
    char text[INET6_ADDRSTRLEN] = {};
    const void* where =
        found->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
    // Must come before the list is freed, because `where` points into it.
    const bool ok = ::inet_ntop(found->ai_family, where, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!ok) return Answer::failure("could not translate host name \"" + name + "\" to address");
    return Answer::success(text);
}

}  // namespace

bool needsLookUp(const std::string& host) {
    if (host.empty() || host.front() == '/' || host.front() == '@' || host.find(',') != std::string::npos)
        return false;
    // Sized for an IPv6 address, which is the larger of the two forms parsed into it.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) != 1 &&
           ::inet_pton(AF_INET6, host.c_str(), buffer) != 1;
}

// What the resolver and its lookups share; the last of them to let go closes the pipe.
struct Resolver::Shared {
    LookUp lookUp;
    std::mutex mutex;
    // Failures are kept here as well as addresses, each with the time it was found, so a bad name
    // is not looked up again until maxAge has passed.
    std::map<std::string, std::pair<Answer, Clock::time_point>> answers;
    // Names with a lookup thread running; a name in here does not get a second one.
    std::set<std::string> pending;
    int pipe[2] = {-1, -1};
    ~Shared() {
        for (int fd : pipe)
            if (fd >= 0) ::close(fd);
    }
};

Resolver::Resolver(LookUp lookUp) : shared_(std::make_shared<Shared>()) {
    shared_->lookUp = lookUp ? std::move(lookUp) : LookUp(systemLookUp);
    // Non-blocking, so that drain() stops at an empty pipe and a lookup thread cannot hang on a
    // full one. Without a pipe fd() is -1 and answers are still stored, only without a wake-up.
    if (::pipe2(shared_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) shared_->pipe[0] = shared_->pipe[1] = -1;
}

// Does not wait for running lookups: each thread holds its own reference to Shared.
Resolver::~Resolver() = default;

int Resolver::fd() const { return shared_->pipe[0]; }

void Resolver::drain() {
    char bytes[64];
    while (fd() >= 0 && ::read(fd(), bytes, sizeof bytes) > 0) {
    }
}

// An empty result means the lookup is under way and the caller should ask again. With a maxAge of
// 1000 ms, an answer 1500 ms old starts a new lookup and gives nothing yet.
std::optional<Answer> Resolver::answer(const std::string& name, std::chrono::milliseconds maxAge) {
    std::lock_guard lock(shared_->mutex);
    const auto now = Clock::now();
    if (auto kept = shared_->answers.find(name); kept != shared_->answers.end()) {
        if (now - kept->second.second < maxAge) return kept->second.first;
    }
    if (shared_->pending.count(name) != 0) return std::nullopt;
    shared_->pending.insert(name);
    try {
        std::thread([shared = shared_, name] {
            // Runs without the lock, so a slow name does not hold up answer() for the others.
            Answer found = shared->lookUp(name);
            std::lock_guard done(shared->mutex);
            // Done under the same lock as storing the answer, so no caller finds the name neither
            // pending nor answered and starts a second lookup.
            shared->pending.erase(name);
            shared->answers.insert_or_assign(name, std::make_pair(std::move(found), Clock::now()));
            if (shared->pipe[1] >= 0) (void)!::write(shared->pipe[1], "x", 1);
        }).detach();
    } catch (const std::system_error&) {
        // Left in place, the mark would make the name look under way for ever, with no thread to
        // answer it.
        shared_->pending.erase(name);
        return Answer::failure("could not look \"" + name + "\" up: no thread to spare");
    }
    return std::nullopt;
}

}  // namespace quillmoor::fleet
