// The process entry: runs the command line and turns a process ending into the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "cmd/root.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/standard_fds.hpp"

int main(int argc, char** argv) {
    namespace sys = quillmoor::platform::sys;
    // Before anything is opened: a closed standard descriptor would be handed to the next file
    // the program opens (the window-size pipe, the log, a directory) and read or written as if
    // it were standard input, output or error. Without /dev/null nothing safe is left to do.
    if (const std::string failure = sys::openClosedStandardDescriptors(); !failure.empty()) {
        if (::fcntl(STDERR_FILENO, F_GETFD) >= 0) sys::writeAll(STDERR_FILENO, failure + "\n");
        return 1;
    }
    try {
        quillmoor::cmd::Execute(argc, argv);
    } catch (const sys::Exit& e) {
        return e.status;
    } catch (const std::exception& e) {
        // Caught here rather than left to abort, so that every guard on the way up (terminal
        // modes above all) has been unwound, and the failure still gets a line of its own.
        try {
            sys::fatalLine(e.what());
        } catch (const sys::Exit& ending) {
            return ending.status;
        }
    }
    return 0;
}
