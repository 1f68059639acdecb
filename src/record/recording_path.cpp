// Where a recording goes: the `record` setting's value read as off, on or a file name.
#include "record/recording_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/text/ascii.hpp"

namespace quillmoor::record {

namespace {

// Replaces each byte outside the kept set with one underscore, so "shop/eu 1" gives "shop_eu_1"
// and a letter of two bytes gives two. An empty name becomes "server" and ".." becomes "server..".
std::string fileSafe(std::string_view name) {
    std::string out;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    // A name of dots alone would name a folder.
    if (out.find_first_not_of('.') == std::string::npos) out = "server" + out;
    return out;
}

}  // namespace

platform::sys::Result<std::optional<std::string>> recordingPath(std::string_view value, std::string_view home,
                                                                std::string_view profile,
                                                                std::chrono::system_clock::time_point start) {
    using R = platform::sys::Result<std::optional<std::string>>;
    // The lowered copy is just for comparing; a file name is returned from value, with its case as
    // given.
    const std::string lower = platform::text::asciiLower(value);
    if (lower.empty() || lower == "off" || lower == "no" || lower == "false" || lower == "0")
        return R::success(std::nullopt);
    // Looked at before the file name case, so a connection string does not end up as the name of a
    // file. An equals sign anywhere is enough to be refused.
    if (lower.rfind("postgres://", 0) == 0 || lower.rfind("postgresql://", 0) == 0 ||
        lower.find('=') != std::string::npos)
        return R::failure("a recording into a database is not supported; give a file name or on");
    // What is left is a file name and goes back unchanged: home is not put in front of it.
    if (lower != "on" && lower != "yes" && lower != "true" && lower != "1")
        return R::success(std::string(value));
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // For home /home/u, profile shop and a start at 08:00:00 local time on 15 January 2027 this
    // gives /home/u/.quillmoor/recordings/shop-20270115-080000.sqlite.
    return R::success(std::string(home) + "/.quillmoor/recordings/" + fileSafe(profile) + "-" + stamp +
                      ".sqlite");
}

platform::sys::Result<bool> makeRecordingFolder(const std::string& path) {
    using R = platform::sys::Result<bool>;
    const auto slash = path.rfind('/');
    // A bare file name lies in the current folder and "/x" lies in the root, so there is nothing
    // to make.
    if (slash == std::string::npos || slash == 0) return R::success(true);
    const std::string folder = path.substr(0, slash);
    // Makes the last folder alone, open to its owner only; the one above it has to exist. A folder
    // that is already there keeps its mode and counts as success.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return R::failure(folder + ": " + std::strerror(errno));
    return R::success(true);
}

}  // namespace quillmoor::record
