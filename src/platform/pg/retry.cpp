// Whether a failed statement could succeed if it were simply run again a little later.
#include "platform/pg/retry.hpp"

#include <string_view>

namespace quillmoor::platform::pg {

namespace {

// SQLSTATE classes (the first two characters) of conditions that clear by themselves:
// connection exception, transaction rollback (serialisation, deadlock), insufficient resources
// (too many connections, out of memory or disk), operator intervention (a cancelled statement,
// a server shutting down or starting up), system error.
constexpr std::string_view passingClasses[] = {"08", "40", "53", "57", "58"};
// One code outside those classes: a lock that could not be had at once.
constexpr std::string_view lockNotAvailable = "55P03";

}  // namespace

bool mayPassOnRetry(const sys::Error& error) {
    switch (error.kind) {
        case sys::ErrorKind::Connection:
        case sys::ErrorKind::Timeout:
        case sys::ErrorKind::Other:
            return true;
        case sys::ErrorKind::LoginRefused:
        case sys::ErrorKind::Cancelled:
        case sys::ErrorKind::Decoding:
            return false;
        case sys::ErrorKind::Server:
            break;
    }
    const std::string_view state = error.sqlstate;
    if (state == lockNotAvailable) return true;
    if (state.size() != 5) return true;  // the server gave no reason: nothing says it would recur
    for (std::string_view cls : passingClasses)
        if (state.substr(0, 2) == cls) return true;
    return false;
}

}  // namespace quillmoor::platform::pg
