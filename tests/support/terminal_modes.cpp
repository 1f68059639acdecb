// Opening pseudo-terminals and comparing terminal modes, for tests that watch a terminal change.
#include "terminal_modes.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillmoor::testing {

// Opens pseudo-terminals and compares their modes, so that a test can tell whether a program left
// its terminal as a new one would be. freshPtyModes supplies the reference: it opens a pair
// through openPtyMaster, reads the modes on the slave side and closes both. Line speeds take no
// part in the comparison.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int openPtyMaster(std::string& slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        // Closing may change errno, so the cause is kept before the clean-up.
        const int saved = errno;
        if (master >= 0) ::close(master);
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(saved));
    }
    slavePath = ptsname(master);
    return master;
}

termios freshPtyModes() {
    std::string slavePath;
    int master = openPtyMaster(slavePath);
    termios t{};
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The outcome is kept so that both descriptors are closed before the throw.
    const bool read = slave >= 0 && tcgetattr(slave, &t) == 0;
    if (slave >= 0) ::close(slave);
    ::close(master);
    if (!read) throw std::runtime_error("tcgetattr on a fresh pty failed");
    return t;
}

}  // namespace quillmoor::testing
