// The process entry: runs the command line and turns a process ending into the exit status.
#include "cmd/root.hpp"
#include "platform/sys/exit.hpp"

int main(int argc, char** argv) {
    try {
        quillmoor::cmd::Execute(argc, argv);
    } catch (const quillmoor::platform::sys::Exit& e) {
        return e.status;
    }
    return 0;
}
