// Running a menu model on the terminal: preparing it, the loop, painting, giving it back.
#include "platform/menu/run.hpp"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "platform/sys/exit.hpp"
#include "platform/term/raw_mode.hpp"
#include "platform/term/signal_pipe.hpp"
#include "platform/term/window_size.hpp"

namespace quillmoor::platform::menu {

namespace {

void reportPanic(term::RawModeGuard& guard, int outputFd, const std::string& what) {
    guard.restore();
    std::string text = "\x1b[?1049l";
    text += "Caught panic:\n\n";
    text += what;
    text += "\n\nRestoring terminal...\n\n";
    sys::writeAll(outputFd, text);
    void* frames[64];
    int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
}

}  // namespace

sys::Result<Outcome> run(Program program, RunOptions options) {
    using R = sys::Result<Outcome>;
    auto guard = term::RawModeGuard::acquire(options.outputFd);
    if (!guard) return R::failure(guard.error());
    auto watcher = term::SignalPipe::start({SIGWINCH});
    if (!watcher) return R::failure(watcher.error());

    const int out = options.outputFd;
    LoopSources sources;
    sources.inputFd = STDIN_FILENO;
    sources.resizeFd = watcher.value()->fd();
    sources.drainResize = [w = watcher.value().get()] { w->drain(); };
    sources.querySize = [out]() -> sys::Result<WindowSizeMsg> {
        auto size = term::windowSize(out);
        if (!size) return sys::Result<WindowSizeMsg>::failure(size.error());
        return sys::Result<WindowSizeMsg>::success({size.value().columns, size.value().rows});
    };
    // A frame that cannot be written is lost; a terminal that has gone away also ends the reads.
    sources.write = [out](std::string_view frame) { sys::writeAll(out, frame); };
    sources.clock = options.clock;

    if (!options.catchPanics) return runLoop(program, sources);  // the guard unwinds with the exception
    try {
        return runLoop(program, sources);
    } catch (const sys::Exit&) {
        throw;  // a process ending, not a failure: the guard gives the terminal back as it unwinds
    } catch (const std::exception& e) {
        reportPanic(*guard.value(), out, e.what());
    } catch (...) {
        reportPanic(*guard.value(), out, "unknown exception");
    }
    return R::success(Outcome::Panicked);
}

}  // namespace quillmoor::platform::menu
