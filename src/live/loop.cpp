// The live view's loop: keys, samples, signals and a one-second tick on one thread, drawn
// through the toolkit's presenter; the server is only ever waited on by the sampler.
#include "live/loop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "live/log.hpp"
#include "live/recording.hpp"
#include "live/request_report.hpp"
#include "live/screen/keys.hpp"
#include "live/screen/panels.hpp"
#include "live/screen/replay_view.hpp"
#include "live/screen/trend_view.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/presenter.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"
#include "platform/term/fatal_signals.hpp"
#include "platform/term/key_decoder.hpp"
#include "platform/term/signal_pipe.hpp"
#include "platform/term/window_size.hpp"
#include "record/replay.hpp"

namespace quillmoor::live {

using namespace screen;  // the loop drives the pure view: its state, keys and drawing

namespace {

using Clock = std::chrono::steady_clock;
namespace dash = platform::dash;
using platform::sys::Result;
using platform::term::KeyEvent;

// Reads that find the terminal readable yet yield nothing: its end has been reached.
constexpr int kEmptyReadsAtEnd = 3;
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
// A replay rebuilds the wait events of the samples of this last stretch.
constexpr std::chrono::seconds kWaitWindow{static_cast<long long>(monitor::kWaitWindowSeconds)};

// While the view runs the terminal marks pasted text, so that none of it is taken for keys.
// The marking is switched off however the view is left: on return, on an exception, and on a
// fatal signal through a restorer of its own, which runs before the screen's.
class PasteMarking {
public:
    explicit PasteMarking(int tty) : tty_(tty) {
        if (guard_.arm({tty_, kPasteOff, -1, {}})) on();
    }
    ~PasteMarking() {
        off();
        guard_.release();
    }
    PasteMarking(const PasteMarking&) = delete;
    PasteMarking& operator=(const PasteMarking&) = delete;

    void on() {
        if (guard_.armed()) platform::sys::writeAll(tty_, kPasteOn);
    }
    void off() {
        if (guard_.armed()) platform::sys::writeAll(tty_, kPasteOff);
    }

private:
    const int tty_;
    platform::term::FatalSignalGuard guard_;
};

// Gives the terminal back as if the program had ended, stops with the default action of the
// stop signal, and takes the terminal again when continued.
void suspend(dash::Presenter& presenter, PasteMarking& paste) {
    paste.off();
    presenter.release();
    struct sigaction byDefault {
    }, previous{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGTSTP, &byDefault, &previous);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, &before);
    ::raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGTSTP, &previous, nullptr);
    // The next refresh puts the program's modes, the alternate screen and the keypad back.
    paste.on();
}

class Loop {
public:
    Loop(const LiveTarget& target, SampleFunction sample, RequestFunction request, int tty,
         const Recording* recording, record::Replay* replay)
        : target_(target),
          tty_(tty),
          recording_(recording),
          replay_(replay),
          log_(target.host),
          sampler_(std::move(sample), std::move(request)),
          utf8_(dash::environmentIsUtf8()),
          glyphs_(dash::glyphsFor(utf8_)),
          presenter_(!utf8_) {}

    Result<LiveEnding> run(platform::term::SignalPipe& signals) {
        log_.opened(target_.database, target_.user);
        const auto opened = Clock::now();
        if (replay_) {
            for (std::size_t i = 0; i < replay_->size(); ++i) replayTimes_.push_back(replay_->takenAt(i));
            replayInputs_ = ReplayInputs{&replayView_, replayTimes_};
            showReplay();
        } else if (auto started = sampler_.start(state_.intervalSeconds, false); !started) {
            return Result<LiveEnding>::failure(started.error());
        }
        if (recording_ && !recording_->notice.empty()) {
            setStatus(state_, recording_->notice, recording_->failed);
        }
        PasteMarking paste(tty_);
        const LiveEnding ending = loop(signals, paste);
        sampler_.stop();
        log_.closed(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - opened).count());
        return Result<LiveEnding>::success(ending);
    }

private:
    LiveEnding loop(platform::term::SignalPipe& signals, PasteMarking& paste) {
        bool dirty = true;
        auto tick = Clock::now();
        int emptyReads = 0;
        while (true) {
            if (dirty || Clock::now() >= tick) {
                playOn();
                draw();
                dirty = false;
                // A replay that plays moves on several times a second; otherwise a second is enough.
                tick = Clock::now() + (replay_ && replayView_.speed ? std::chrono::milliseconds(100)
                                                                    : std::chrono::milliseconds(1000));
            }
            pollfd fds[3] = {{tty_, POLLIN, 0}, {sampler_.wakeFd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
            // A lone Escape, or a sequence cut short, is settled once its wait is over.
            const int ready = ::poll(fds, 3, decoder_.pollTimeout(tick, Clock::now()));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return LiveEnding::TerminalGone;
            }
            if (const auto settled = handle(decoder_.timePassed(Clock::now()), paste); settled.count > 0) {
                if (settled.quit) return LiveEnding::Left;
                dirty = true;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return LiveEnding::TerminalGone;
            if (fds[2].revents & POLLIN) {
                for (int sig : signals.drain()) {
                    if (sig == SIGWINCH) resize();
                    if (sig == SIGCONT) presenter_.invalidate();
                    if (sig == SIGTSTP) {
                        suspend(presenter_, paste);
                        resize();
                    }
                }
                dirty = true;
            }
            if (fds[1].revents & POLLIN) {
                takeMail();
                dirty = true;
            }
            if (fds[0].revents & POLLIN) {
                const auto keys = readKeys(paste);
                if (keys.quit) return LiveEnding::Left;
                if (keys.gone) return LiveEnding::TerminalGone;
                emptyReads = keys.bytes == 0 ? emptyReads + 1 : 0;
                if (emptyReads >= kEmptyReadsAtEnd) return LiveEnding::TerminalGone;
                dirty = dirty || keys.count > 0;
            }
        }
    }

    struct KeysRead {
        std::size_t bytes = 0;  // what the read took from the terminal
        int count = 0;          // what it gave: keys, pastes, ignored bytes
        bool quit = false;
        bool gone = false;
    };

    KeysRead readKeys(PasteMarking& paste) {
        char buf[4096];
        const ssize_t n = ::read(tty_, buf, sizeof buf);
        if (n < 0) {
            KeysRead read;
            read.gone = errno != EINTR && errno != EAGAIN;
            return read;
        }
        KeysRead read =
            handle(decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), Clock::now()), paste);
        read.bytes = static_cast<std::size_t>(n);
        return read;
    }

    // The events of one read (or of one wait that ran out), in order. A key is alone when it is
    // all its read held: only then may it answer a question.
    KeysRead handle(const std::vector<KeyEvent>& events, PasteMarking& paste) {
        KeysRead read;
        const bool alone = events.size() == 1;
        for (const KeyEvent& event : events) {
            ++read.count;
            if (state_.modal.kind == ModalKind::Filter) {
                // The list follows the filter as it is typed.
                if (editFilter(state_, event)) reorder();
                continue;
            }
            if (replay_) {
                const std::size_t before = replayView_.position;
                const int speed = replayView_.speed;
                if (applyReplayKey(replayView_, event, state_.modal.kind, replayTimes_) ==
                    ReplayKey::Handled) {
                    if (speed == 0 && replayView_.speed != 0) lastPlayed_ = Clock::now();
                    if (replayView_.position != before) showReplay();
                    continue;
                }
            }
            if (applyTrendKey(trendView_, event, state_.modal.kind)) continue;
            const Action action = actionForKey(event, state_.modal.kind, alone);
            if (action == Action::Record) {
                if (!replay_) askToRecord();
                continue;
            }
            if (action == Action::ServersTab && target_.fromFleet) {
                read.quit = true;
                return read;
            }
            const Effects effects =
                applyAction(state_, action, current(), queryRows(width(), height()), tabRowsOf(inputs()));
            if (effects.quit) {
                read.quit = true;
                return read;
            }
            apply(effects, paste);
        }
        return read;
    }

    int width() const { return presenter_.screen().width(); }
    int height() const { return presenter_.screen().height(); }

    void apply(const Effects& effects, PasteMarking& paste) {
        if (effects.suspend) {
            suspend(presenter_, paste);
            resize();  // the size may have changed while stopped
        }
        if (effects.timingChanged) {
            sampler_.setInterval(state_.intervalSeconds);
            sampler_.setPaused(state_.paused);
        }
        if (effects.tabChanged) {
            // A tab's rates are over its own readings, never across the time it was not shown.
            tabs_.reset();
            tabsBefore_.reset();
            sampler_.setWanted(wantedFor(state_.tab));
        }
        if (effects.orderChanged) reorder();
        if (effects.sampleNow) sampler_.sampleNow();
        if (effects.request) sampler_.request(*effects.request);
        if (!effects.marked.empty()) {
            markedOutcomes_.expect(effects.marked);
            for (const BackendRequest& request : effects.marked) sampler_.request(request);
        }
    }

    void resize() {
        // Only a real change: the library may answer a new size with a KEY_RESIZE of its own.
        if (const auto size = platform::term::windowSize(tty_);
            size && size.value().rows > 0 && size.value().columns > 0 &&
            (size.value().rows != height() || size.value().columns != width()))
            presenter_.resize(size.value().columns, size.value().rows);
        presenter_.invalidate();
        if (shown_) keepSelectionVisible(state_, shown_->backends.size(), queryRows(width(), height()));
    }

    void takeMail() {
        SamplerMail mail = sampler_.take();
        if (mail.sample) {
            if (mail.sample->ok()) {
                current_ = std::move(*mail.sample).value();
                trends_.add(*current_);
                waits_.add(current_->serverEpochSeconds, current_->backends);
                if (current_->usage) {
                    usageBefore_ = std::move(usageNow_);
                    usageNow_ = current_->usage;
                } else {
                    usageBefore_.reset();
                    usageNow_.reset();
                }
                if (current_->tabs) {
                    // Rates need the figures of two readings; the one before is kept only when it
                    // read the statements too.
                    if (tabs_ && tabs_->statements) tabsBefore_ = tabs_;
                    tabs_ = current_->tabs;
                }
                if (current_->databases) {
                    diskBefore_ = std::move(disk_);
                    disk_ = *current_;
                    if (!diskFirst_) diskFirst_ = *current_;
                    diskGivenUp_.reset();
                }
                if (current_->diskGivenUp) diskGivenUp_ = current_->diskGivenUp;
                if (current_->server.databaseBytesSampled) sized_ = *current_;
                error_.reset();
                log_.sampled();
                reorder();
            } else {
                error_ = mail.sample->error();
                log_.failed(*error_);
            }
        }
        for (const auto& [request, outcome] : mail.requests) report(request, outcome);
        if (recording_ && recording_->slot) {
            if (auto notice = recording_->slot->takeNotice()) {
                setStatus(state_, notice->text, notice->error);
            }
        }
        nextSample_ = mail.nextSample;
        sampling_ = mail.sampling;
        backingOff_ = mail.backingOff;
    }

    void report(const BackendRequest& request, const Result<RequestOutcome>& outcome) {
        if (request.kind == BackendRequestKind::QueryText) {
            if (outcome)
                takeQueryText(state_, request, outcome.value().text, outcome.value().locks);
            else
                setStatus(state_, "pid " + std::to_string(request.pid) + ": " + outcome.error(), true);
            return;
        }
        // Every session acted on has its own log line, one of several marked or not.
        if (outcome)
            log_.backendRequest(request, outcome.value().signalled, "");
        else
            log_.backendRequest(request, std::nullopt, outcome.error());
        const std::optional<Said> said =
            request.marked ? markedOutcomes_.add(request, outcome) : outcomeSaid(request, outcome);
        if (said) setStatus(state_, said->text, said->error);
    }

    // The newest sample as the sessions tab lists it: its sessions sorted and filtered.
    const monitor::Snapshot* current() const { return shown_ ? &*shown_ : nullptr; }

    std::map<std::int64_t, monitor::ProcessUsage> usage() const {
        if (usageBefore_ && usageNow_) return monitor::usageBetween(*usageBefore_, *usageNow_);
        return {};
    }

    // Chooses the sessions listed again, after a sample or a change of sort or filter; the
    // selection stays on its pid where it can.
    void reorder() {
        if (!current_) return;
        followMarks(state_.marks, *current_);
        shown_ = *current_;
        shown_->backends = shownSessions(current_->backends, state_.order, usage());
        followSnapshot(state_, *shown_, queryRows(width(), height()));
    }

    // R: records from the next sample on into the default place, or ends the recording under
    // way; the sampler makes and closes the file, at once even while paused.
    void askToRecord() {
        if (!recording_ || !recording_->slot) return;
        if (recording_->slot->recording()) {
            recording_->slot->askToStop();
            setStatus(state_, "stopping the recording...", false);
            sampler_.sampleNow();
            return;
        }
        const auto path = defaultRecordingPath(target_);
        if (!path) {
            setStatus(state_, "not recording: " + path.error(), true);
            return;
        }
        recording_->slot->ask(path.value());
        sampler_.sampleNow();
    }

    // Moves a playing replay on by the time since it last moved.
    void playOn() {
        if (!replay_ || replayView_.speed == 0) return;
        const auto now = Clock::now();
        const bool moved = playReplay(replayView_, now - lastPlayed_, replayTimes_);
        lastPlayed_ = now;
        if (moved) showReplay();
    }

    // The recording's sample at the replay's position, shown as the sampler would have handed
    // it over, with the disk figures, the other tabs' figures and the hour of trends as they
    // stood then. A tab that was not shown at the time has no figures of that sample, and says so.
    void showReplay() {
        const std::size_t i = replayView_.position;
        current_ = replay_->at(i);  // in the order the sampler gives: longest first, then by pid
        // As live: rates from the reading just before, when it read the statements too.
        tabs_ = current_->tabs;
        tabsBefore_.reset();
        if (auto before = i > 0 ? replay_->figuresAt(i - 1) : nullptr; tabs_ && before && before->statements)
            tabsBefore_ = std::move(before);
        waits_ = monitor::WaitHistory();
        for (std::size_t k = replay_->indexAt(replayTimes_[i] - kWaitWindow); k <= i; ++k)
            waits_.add(replay_->at(k, false).serverEpochSeconds, replay_->backendsAt(k));
        disk_.reset();
        diskBefore_.reset();
        diskFirst_.reset();
        if (const auto d = replay_->diskAtOrBefore(i)) {
            disk_ = replay_->at(*d, false);
            if (*d > 0)
                if (const auto b = replay_->diskAtOrBefore(*d - 1)) diskBefore_ = replay_->at(*b, false);
        }
        if (const auto f = replay_->firstDisk(); f && *f <= i) diskFirst_ = replay_->at(*f, false);
        trends_ = record::Trends();
        for (std::size_t k = replay_->indexAt(replayTimes_[i] - std::chrono::hours(1)); k <= i; ++k)
            trends_.add(replay_->at(k, false));
        reorder();
    }

    LiveInputs inputs() const {
        LiveInputs in;
        in.host = target_.host;
        in.database = target_.database;
        in.user = target_.user;
        if (target_.link) in.link = target_.link();
        in.current = current_ ? &*current_ : nullptr;
        in.sessions = shown_ ? &shown_->backends : nullptr;
        in.disk = disk_ ? &*disk_ : nullptr;
        in.diskBefore = diskBefore_ ? &*diskBefore_ : nullptr;
        in.diskFirst = diskFirst_ ? &*diskFirst_ : nullptr;
        in.diskGivenUp = diskGivenUp_;
        in.sized = sized_ ? &*sized_ : nullptr;
        in.error = error_;
        in.sampling = sampling_;
        in.backingOff = backingOff_;
        in.now = std::chrono::system_clock::now();
        in.serversTab = target_.fromFleet;
        if (nextSample_) {
            const auto left = *nextSample_ - Clock::now();
            // Rounded up, so that "0s" shows only while the attempt is being made.
            in.nextSampleIn =
                std::chrono::ceil<std::chrono::seconds>(std::max(left, Clock::duration::zero()));
        }
        in.tabs = tabs_.get();
        in.tabsBefore = tabsBefore_.get();
        in.waits = &waits_;
        in.usage = usage();
        in.trends = &trends_;
        in.trendView = trendView_;
        in.recording = recording_ && recording_->slot && recording_->slot->recording();
        if (replay_) {
            in.replay = &replayInputs_;
            // Ages are of the recorded moment, not of now.
            in.now = current_ ? current_->takenAt : in.now;
        }
        return in;
    }

    void draw() {
        ageStatus(state_, Clock::now());
        const LiveInputs in = inputs();
        ModalShown shown;
        presenter_.present(drawLive(in, state_, width(), height(), glyphs_, &shown));
        state_.modalLines = shown.lines;
        state_.modalVisible = shown.visible;
    }

    const LiveTarget& target_;
    const int tty_;
    const Recording* recording_;
    record::Replay* replay_;
    ReplayView replayView_;
    std::vector<TimePoint> replayTimes_;
    ReplayInputs replayInputs_;
    Clock::time_point lastPlayed_{};
    record::Trends trends_;
    TrendView trendView_;
    LiveLog log_;
    MarkedOutcomes markedOutcomes_;
    Sampler sampler_;
    const bool utf8_;
    const dash::Glyphs& glyphs_;
    dash::Presenter presenter_;
    platform::term::KeyDecoder decoder_;
    ViewState state_;
    std::optional<monitor::Snapshot> current_, shown_, disk_, diskBefore_, diskFirst_, sized_;
    std::shared_ptr<const monitor::TabFigures> tabs_, tabsBefore_;
    monitor::WaitHistory waits_;
    std::shared_ptr<const monitor::UsageReading> usageBefore_, usageNow_;
    std::optional<std::string> error_;
    std::optional<std::string> diskGivenUp_;
    std::optional<Clock::time_point> nextSample_;
    bool sampling_ = false;
    bool backingOff_ = false;
};

}  // namespace

Result<LiveEnding> runLiveView(const LiveTarget& target, SampleFunction sample, RequestFunction request,
                               const Recording* recording, record::Replay* replay) {
    // A descriptor of its own on the terminal the toolkit holds, to wait on for keys and hang-ups.
    const platform::sys::Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0)
        return Result<LiveEnding>::failure(platform::sys::pathError("open", "/dev/tty", errno));
    // A stop asked for from outside (kill -TSTP) gives the terminal back first, like Ctrl-Z;
    // one that was ignored stays ignored.
    auto signals = platform::term::SignalPipe::start({SIGWINCH, SIGCONT, SIGTSTP}, {SIGTSTP});
    if (!signals) return Result<LiveEnding>::failure(signals.error());
    Loop loop(target, std::move(sample), std::move(request), tty.get(), recording, replay);
    return loop.run(*signals.value());
}

}  // namespace quillmoor::live
