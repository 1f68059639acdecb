// Running code that may end the process, in the test's own process: the ending is caught.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "captured_output.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::testing {

/// Runs `body`; the status it ended the process with, or nullopt when it returned.
template <typename Body>
std::optional<int> endingStatus(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const platform::sys::Exit& e) {
        return e.status;
    }
    return std::nullopt;
}

/// How a block that may end the process went: its ending and what it wrote.
struct CapturedRun {
    std::optional<int> status;  ///< nullopt when the block returned
    std::string out;            ///< standard output
    std::string err;            ///< standard error
};

/// Runs `body` with standard output and error captured and its process ending caught.
template <typename Body>
CapturedRun runCaptured(Body&& body) {
    CapturedFd out(STDOUT_FILENO), err(STDERR_FILENO);
    CapturedRun run;
    run.status = endingStatus(std::forward<Body>(body));
    run.out = out.text();
    run.err = err.text();
    return run;
}

}  // namespace quillmoor::testing
