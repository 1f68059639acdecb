// The fleet view on the terminal: every profile's row, live, and Enter into one server's live
// view and back, while the fleet's figures keep coming.
#include "fleet/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "database/database.hpp"
#include "database/link.hpp"
#include "fleet/log.hpp"
#include "fleet/screen.hpp"
#include "live/loop.hpp"
#include "live/recording.hpp"
#include "live/source.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/presenter.hpp"
#include "platform/dash/terminal.hpp"
#include "platform/sys/exit.hpp"
#include "platform/term/key_decoder.hpp"
#include "platform/term/signal_pipe.hpp"
#include "platform/term/window_size.hpp"
#include "profile/address.hpp"

namespace quillmoor::fleet {
namespace dash = platform::dash;

namespace {

constexpr int kEmptyReadsAtEnd = 3;
constexpr std::chrono::seconds kFleetInterval{5};

enum class Ending { Left, TerminalGone };

class FleetLoop {
public:
    explicit FleetLoop(std::vector<FleetProfile> profiles)
        : profiles_(std::move(profiles)),
          sampler_(targets(profiles_), optionsForInterval(kFleetInterval)),
          utf8_(dash::environmentIsUtf8()),
          glyphs_(dash::glyphsFor(utf8_)),
          presenter_(!utf8_) {}

    Ending run() {
        if (auto started = sampler_.start(); !started)
            platform::sys::fatalLine("the fleet view could not start: " + started.error());
        log_.opened(profiles_.size());
        const auto opened = Clock::now();
        const Ending ending = loop();
        sampler_.stop();
        logTransitions();
        log_.closed(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - opened).count());
        return ending;
    }

private:
    static std::vector<FleetTarget> targets(const std::vector<FleetProfile>& profiles) {
        std::vector<FleetTarget> list;
        for (const FleetProfile& p : profiles) list.push_back(p.target);
        return list;
    }

    Ending loop() {
        // A descriptor of its own on the terminal the toolkit holds, to wait on for keys and hang-ups.
        tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_ < 0) platform::sys::fatalLine(platform::sys::pathError("open", "/dev/tty", errno));
        const Ending ending = loopOn();
        ::close(tty_);
        return ending;
    }

    Ending loopOn() {
        auto signals = platform::term::SignalPipe::start({SIGWINCH, SIGCONT});
        if (!signals) platform::sys::fatalLine("the fleet view could not start: " + signals.error());
        rows_ = sampler_.rows();
        followRows(state_, rows_);
        int emptyReads = 0;
        auto tick = Clock::now();
        bool dirty = true;
        bool fresh = false;
        while (true) {
            if (dirty || Clock::now() >= tick) {
                if (fresh) {
                    rows_ = sampler_.rows();
                    followRows(state_, rows_);
                    logTransitions();
                    fresh = false;
                }
                draw();
                dirty = false;
                tick = Clock::now() + std::chrono::seconds(1);
            }
            pollfd fds[3] = {
                {tty_, POLLIN, 0}, {sampler_.wakeFd(), POLLIN, 0}, {signals.value()->fd(), POLLIN, 0}};
            // A lone Escape, or a sequence cut short, is settled once its wait is over.
            const int ready = ::poll(fds, 3, decoder_.pollTimeout(tick, Clock::now()));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Ending::TerminalGone;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Ending::TerminalGone;
            if (fds[2].revents & POLLIN) {
                for (int sig : signals.value()->drain())
                    if (sig == SIGWINCH) resize();
                presenter_.invalidate();
                dirty = true;
            }
            if (fds[1].revents & POLLIN) {
                // Answers come one server at a time; taking and drawing the rows for each would
                // cost more than the sampling itself, so they are taken with the next tick.
                sampler_.drainWake();
                fresh = true;
            }
            std::vector<platform::term::KeyEvent> events = decoder_.timePassed(Clock::now());
            ssize_t got = -1;
            if (fds[0].revents & POLLIN) {
                char buf[4096];
                got = ::read(tty_, buf, sizeof buf);
                if (got < 0 && errno != EINTR && errno != EAGAIN) return Ending::TerminalGone;
                if (got > 0) {
                    auto more =
                        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(got)), Clock::now());
                    events.insert(events.end(), more.begin(), more.end());
                }
            }
            if (!events.empty() || got >= 0) {
                std::optional<std::size_t> open;
                for (const auto& event : events) {
                    const FleetAction action = fleetActionForKey(event);
                    if (action == FleetAction::Quit) return Ending::Left;
                    open = applyFleetAction(state_, action, rows_, fleetPageRows(height()));
                    if (open) break;
                }
                // Reads that find the terminal readable yet take nothing from it: its end.
                if (got == 0 && ++emptyReads >= kEmptyReadsAtEnd) return Ending::TerminalGone;
                if (got > 0) emptyReads = 0;
                if (open) {
                    // The live view installs the signal handlers it needs; one pipe at a time.
                    signals.value().reset();
                    const bool gone = openServer(*open);
                    signals = platform::term::SignalPipe::start({SIGWINCH, SIGCONT});
                    if (!signals)
                        platform::sys::fatalLine("the fleet view could not go on: " + signals.error());
                    if (gone) return Ending::TerminalGone;
                    resize();
                    presenter_.invalidate();
                    rows_ = sampler_.rows();
                    followRows(state_, rows_);
                    logTransitions();
                }
                dirty = true;
            }
        }
    }

    // The screen's size as the presenter holds it: curses stays inside the toolkit.
    int width() const { return presenter_.screen().width(); }
    int height() const { return presenter_.screen().height(); }

    // The server's own live view, on its profile, until the user leaves it; the fleet keeps
    // sampling meanwhile. True when the terminal went away.
    bool openServer(std::size_t row) {
        const auto& profile = profiles_[row].profile;
        if (!profile) return false;
        database::Database db = database::New(*profile);
        live::LiveTarget target{profile->Hostname, profile->DatabaseName, profile->Username, {}, true};
        if (profile->Options)
            target.link = [&db, profile] { return database::linkText(*profile, db.conn().lastLink()); };
        const live::Recording recording = live::recordingOnAsk(target);
        auto sample = live::recordedSampler(live::poolSampler(db, profile->Hostname), recording.slot);
        const auto ended = live::runLiveView(target, std::move(sample), live::poolRequests(db), &recording);
        if (!ended) {
            // Nothing was drawn: the fleet stays on screen, as it was.
            return false;
        }
        return ended.value() == live::LiveEnding::TerminalGone;
    }

    void resize() {
        if (const auto size = platform::term::windowSize(tty_);
            size && size.value().rows > 0 && size.value().columns > 0 &&
            (size.value().rows != height() || size.value().columns != width()))
            presenter_.resize(size.value().columns, size.value().rows);
    }

    void logTransitions() {
        for (const auto& [row, transition] : sampler_.takeTransitions()) log_.changed(row, transition);
    }

    void draw() {
        // Keep the selection on screen as the table scrolls.
        const std::size_t page = fleetPageRows(height());
        if (state_.selected < state_.top) state_.top = state_.selected;
        if (state_.selected >= state_.top + page) state_.top = state_.selected + 1 - page;
        presenter_.present(drawFleet(rows_, state_, Clock::now(), width(), height(), glyphs_));
    }

    std::vector<FleetProfile> profiles_;
    int tty_ = -1;
    FleetSampler sampler_;
    FleetLog log_;
    const bool utf8_;
    const dash::Glyphs& glyphs_;
    dash::Presenter presenter_;
    platform::term::KeyDecoder decoder_;
    std::vector<ServerRow> rows_;
    FleetState state_;
};

}  // namespace

FleetTarget targetFor(const std::string& name, const model::HostDetails& profile) {
    FleetTarget target;
    target.name = name;
    target.host =
        profile.Options ? profile::hostWithPort(profile.Hostname, profile.Options->Port) : profile.Hostname;
    target.settings =
        platform::pg::ConnectSettings{database::connectionString(profile), database::startupParams()};
    target.secret = profile.Secret;
    return target;
}

void runFleet(std::vector<FleetProfile> profiles) {
    // The client would send this variable as a start-up setting of its own, beating the date
    // style every connection asks for (as for the single-server view); it goes before the
    // sampling thread starts reading the environment.
    ::unsetenv("PGDATESTYLE");
    auto started = dash::Terminal::start();
    if (!started.ok())
        platform::sys::fatalLine("failed to start the dashboard terminal toolkit: " + started.error());
    auto terminal = std::move(started.value());
    Ending ending;
    {
        FleetLoop loop(std::move(profiles));
        ending = loop.run();
    }
    terminal->shutdown();
    if (ending == Ending::TerminalGone) platform::sys::exitProcess(1);
}

}  // namespace quillmoor::fleet
