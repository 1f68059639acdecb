// The process entry: runs the command line and turns a process ending into the exit status.
#include <exception>

#include "cmd/root.hpp"
#include "platform/sys/exit.hpp"

int main(int argc, char** argv) {
    namespace sys = quillmoor::platform::sys;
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
