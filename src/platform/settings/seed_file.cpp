// Writing the settings as a new TOML file, and the TOML string form of a value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::platform::settings {

std::string tomlBasicString(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

sys::Result<std::string> Store::writeConfigIfAbsent(const std::string& path) const {
    using R = sys::Result<std::string>;
    struct stat st {};
    // Anything at the path, even a dangling link, is left alone.
    if (::lstat(path.c_str(), &st) == 0) return R::failure(sys::pathError("create", path, EEXIST));
    if (errno != ENOENT) return R::failure(sys::pathError("stat", path, errno));

    std::string content;
    for (const std::string& key : allKeys()) content += key + " = " + tomlBasicString(get(key)) + "\n";

    // Exclusive creation: of two processes writing at once, one writes the whole file.
    sys::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file) return R::failure(sys::pathError("open", path, errno));
    std::string error;
    if (!sys::writeAll(file.get(), content))
        error = sys::pathError("write", path, errno);
    else if (::fsync(file.get()) != 0)
        error = sys::pathError("sync", path, errno);
    if (const int closeError = file.close(); closeError != 0 && error.empty())
        error = sys::pathError("close", path, closeError);
    if (!error.empty()) {
        // A half-written file would stop every later run from writing it whole.
        ::unlink(path.c_str());
        return R::failure(error);
    }
    return R::success(path);
}

}  // namespace quillmoor::platform::settings
