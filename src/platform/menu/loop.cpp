// The menu's event loop over descriptors: keys, resize notices, timers and frames.
#include "platform/menu/loop.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "platform/menu/keys.hpp"
#include "platform/menu/painter.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::platform::menu {

namespace {

using Time = sys::Clock::TimePoint;

struct Timer {
    Time deadline;
    Cmd cmd;
};

class Loop {
public:
    Loop(Program& program, const LoopSources& sources)
        : program_(program),
          sources_(sources),
          clock_(sources.clock != nullptr ? *sources.clock : sys::steadyClock()),
          painter_(sources.write, clock_.now()) {}

    sys::Result<Outcome> run() {
        start(program_.init());
        painter_.submit(program_.view(), clock_.now());
        if (auto failed = pushSize()) return sys::Result<Outcome>::failure(*failed);

        while (true) {
            while (!queue_.empty()) {
                Msg msg = std::move(queue_.front());
                queue_.pop_front();
                if (msg.is<QuitMsg>()) {
                    finish();
                    return sys::Result<Outcome>::success(Outcome::Quit);
                }
                if (auto size = msg.as<WindowSizeMsg>()) painter_.setSize(size->width, size->height);
                start(program_.update(msg));
                painter_.submit(program_.view(), clock_.now());
            }
            std::optional<std::string> failed;
            if (quitRequested_) {
                // Whatever is already waiting on the descriptors or the timers was on its way
                // before the quit; it goes ahead of the quit message.
                quitRequested_ = false;
                failed = gather(std::chrono::nanoseconds::zero());
                queue_.push_back(QuitMsg{});
            } else {
                failed = gather(timeout());
            }
            if (failed) return sys::Result<Outcome>::failure(*failed);
        }
    }

private:
    void start(const Cmd& cmd) {
        if (cmd.isQuit()) quitRequested_ = true;
        if (cmd.isTimer()) timers_.push_back({clock_.now() + cmd.interval(), cmd});
    }

    // The wait until the next timer or frame; nothing means "until a descriptor is ready".
    std::optional<std::chrono::nanoseconds> timeout() const {
        std::optional<Time> next = painter_.due();
        for (const auto& t : timers_)
            if (!next || t.deadline < *next) next = t.deadline;
        if (!next) return std::nullopt;
        return std::max(std::chrono::nanoseconds::zero(), *next - clock_.now());
    }

    std::optional<std::string> pushSize() {
        auto size = sources_.querySize();
        if (!size) return size.error();
        queue_.push_back(size.value());
        return std::nullopt;
    }

    std::optional<std::string> gather(std::optional<std::chrono::nanoseconds> wait) {
        pollfd fds[2] = {{sources_.inputFd, POLLIN, 0}, {sources_.resizeFd, POLLIN, 0}};
        nfds_t count = sources_.resizeFd >= 0 ? 2 : 1;
        int ready = clock_.poll(fds, count, wait);
        if (ready < 0 && errno != EINTR) return "poll: " + sys::errorText(errno);
        if (ready > 0) {
            if (count == 2 && fds[1].revents != 0) {
                sources_.drainResize();
                if (auto failed = pushSize()) return failed;
            }
            if (fds[0].revents != 0)
                if (auto failed = readKey()) return failed;
        }
        fireTimers();
        painter_.service(clock_.now());
        return std::nullopt;
    }

    std::optional<std::string> readKey() {
        char buf[maxKeyRead];
        ssize_t n = ::read(sources_.inputFd, buf, sizeof buf);
        if (n == 0) return std::string("end of input");
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) return std::nullopt;
            return "read input: " + sys::errorText(errno);
        }
        auto names = keyNames(decoder_, std::string_view(buf, static_cast<std::size_t>(n)));
        if (!names) return names.error();
        // A read can hold several keys (a paste, a slow link, a burst from a script): each is
        // a message of its own, in the order typed.
        for (auto& name : names.value()) queue_.push_back(KeyMsg{std::move(name)});
        return std::nullopt;
    }

    void fireTimers() {
        Time now = clock_.now();
        std::stable_sort(timers_.begin(), timers_.end(),
                         [](const Timer& a, const Timer& b) { return a.deadline < b.deadline; });
        auto firstLeft =
            std::find_if(timers_.begin(), timers_.end(), [now](const Timer& t) { return t.deadline > now; });
        for (auto it = timers_.begin(); it != firstLeft; ++it) queue_.push_back(it->cmd.make());
        timers_.erase(timers_.begin(), firstLeft);
    }

    // The last text is painted if it has not been, on its frame boundary like every frame.
    void finish() {
        if (auto due = painter_.due()) clock_.sleepUntil(*due);
        painter_.flush();
    }

    Program& program_;
    const LoopSources& sources_;
    const sys::Clock& clock_;
    Painter painter_;
    std::deque<Msg> queue_;
    std::vector<Timer> timers_;
    term::KeyDecoder decoder_;
    bool quitRequested_ = false;
};

}  // namespace

sys::Result<Outcome> runLoop(Program& program, const LoopSources& sources) {
    return Loop(program, sources).run();
}

}  // namespace quillmoor::platform::menu
