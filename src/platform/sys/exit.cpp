// Process endings, message lines and fatal-error lines.
#include "platform/sys/exit.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quillmoor::platform::sys {

void exitProcess(int status) { throw Exit{status}; }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            // A signal arrived before any byte was taken, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // A short write leaves the rest for the next round: if 4 of 10 bytes went out, the view
        // now covers the last 6.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void messageLine(std::string_view text) {
    std::string line(text);
    // Joined with the text first, so that both normally go out in a single write.
    line += '\n';
    writeAll(STDOUT_FILENO, line);
}

void fatalLine(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    std::string line = stamp;
    line += message;
    if (line.empty() || line.back() != '\n') line += '\n';
    writeAll(STDERR_FILENO, line);
    exitProcess(1);
}

std::string errorText(int errnum) {
    char buffer[256];
    // This form of strerror_r returns the text's address, which need not be buffer, so the result
    // is used and buffer is not read directly.
    std::string text = strerror_r(errnum, buffer, sizeof buffer);
    // Changes ASCII capitals only: 'N' - 'A' + 'a' gives 'n'.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string pathError(std::string_view op, std::string_view path, int errnum) {
    std::string text(op);
    text += ' ';
    text += path;
    text += ": ";
    text += errorText(errnum);
    return text;
}

}  // namespace quillmoor::platform::sys
