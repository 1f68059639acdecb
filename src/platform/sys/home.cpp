// The user's home directory: HOME, else the system user database, remembered for the process.
#include "platform/sys/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/sys/exit.hpp"

namespace quillmoor::platform::sys {

namespace {
// The function-local static is built on first use, and handing out a reference lets
// homeDirectory() fill and resetHomeDirectory() clear the same object.
std::optional<std::string>& remembered() {
    static std::optional<std::string> home;
    return home;
}
}  // namespace

Result<std::string> userDatabaseHome(uid_t uid) {
    // sysconf gives -1 when the system states no size, and the buffer then starts at 1024 bytes.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
    // Entries can outgrow the hint (long GECOS fields); grow until the entry fits, within reason.
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // Doubling from 1024 reaches 1048576 bytes after ten rounds; an ERANGE at that size falls
        // through and is reported as a failure.
        if (rc == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0) return Result<std::string>::failure("reading user database: " + errorText(rc));
        // An unknown user is not an error code: getpwuid_r returns 0 and leaves the result pointer
        // null.
        if (!found)
            return Result<std::string>::failure("reading user database: no entry for user id " +
                                                std::to_string(static_cast<unsigned long>(uid)));
        // pw_dir points into the local buffer, so the text has to be copied into the result before
        // this function returns.
        return Result<std::string>::success(entry.pw_dir ? entry.pw_dir : "");
    }
}

Result<std::string> chooseHome(const char* homeVariable,
                               const std::function<Result<std::string>()>& userDatabase) {
    if (homeVariable && *homeVariable) return Result<std::string>::success(homeVariable);
    auto fromDatabase = userDatabase();
    if (!fromDatabase) return fromDatabase;
    if (fromDatabase.value().empty())
        return Result<std::string>::failure("blank output when reading home directory");
    return fromDatabase;
}

Result<std::string> homeDirectory() {
    auto& home = remembered();
    if (home) return Result<std::string>::success(*home);
    auto found = chooseHome(std::getenv("HOME"), [] { return userDatabaseHome(getuid()); });
    // Only a success is stored, so after a failure the next call looks again.
    if (found) home = found.value();
    return found;
}

void resetHomeDirectory() { remembered().reset(); }

}  // namespace quillmoor::platform::sys
