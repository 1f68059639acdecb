// Replaying a recording in the live view: the time line keys and playing it back.
#include "live/screen/replay_view.hpp"

#include <algorithm>
#include <ctime>

namespace quillmoor::live::screen {

namespace {

constexpr int kEscape = 0x1b;

// Binary search, so `times` must be sorted. It must also be non-empty, or `size() - 1` would wrap;
// both callers' entry points return early on an empty span. A time past the end gives the last
// sample.
std::size_t firstAtOrAfter(TimePoint at, std::span<const TimePoint> times) {
    const auto it = std::lower_bound(times.begin(), times.end(), at);
    return it == times.end() ? times.size() - 1 : static_cast<std::size_t>(it - times.begin());
}

// The sample a span of recorded time away: later ones go to the first at or after the time,
// earlier ones to the last at or before it, so that a step always moves when it can.
std::size_t stepBy(std::size_t from, std::chrono::seconds by, std::span<const TimePoint> times) {
    // With samples at 0, 20, 50 and 90 s, a minute forward from the first aims at 60 and lands on
    // 90; a minute back from the last aims at 30 and lands on 20. Targets outside the recording
    // stop at its first or last sample.
    const TimePoint target = times[from] + by;
    if (by.count() > 0)
        return std::max(from + 1 < times.size() ? from + 1 : from, firstAtOrAfter(target, times));
    const auto it = std::upper_bound(times.begin(), times.end(), target);
    const std::size_t before = it == times.begin() ? 0 : static_cast<std::size_t>(it - times.begin()) - 1;
    return std::min(from > 0 ? from - 1 : 0, before);
}

// Runs only while `view.typing` is set, since it dereferences it at once. Keys that mean nothing
// here are still reported as handled, so they don't reach the view's own keys while a time is
// being typed.
ReplayKey typingKey(ReplayView& view, const platform::term::KeyEvent& key, std::span<const TimePoint> times) {
    std::string& typed = *view.typing;
    const bool isChar = key.kind == platform::term::KeyEvent::Kind::Key &&
                        key.code == platform::term::KeyCode::Char && !key.alt;
    const char32_t c = isChar ? key.rune : 0;
    if (isChar && c == kEscape) {
        view.typing.reset();
    } else if (isChar && (c == '\r' || c == '\n')) {
        // The typed clock time is taken on the day of the current sample. `played` is cleared here
        // because applyReplayKey returns straight after this call and skips its own reset.
        if (const auto at = sampleAtClock(typed, times[view.position], times)) {
            view.position = *at;
            view.played = 0;
        } else {
            view.message = "go to: a time as HH:MM or HH:MM:SS";
        }
        // `typed` refers into `view.typing`, so the reset has to follow the parse. It closes the
        // prompt whether or not the time was understood.
        view.typing.reset();
    } else if (isChar && (c == 0x7f || c == 8)) {
        // pop_back on an empty string is undefined; an extra backspace leaves the prompt open.
        if (!typed.empty()) typed.pop_back();
    } else if (isChar && ((c >= '0' && c <= '9') || c == ':') && typed.size() < 8) {
        typed += static_cast<char>(c);
    }
    return ReplayKey::Handled;
}

}  // namespace

std::optional<std::size_t> sampleAtClock(std::string_view typed, TimePoint around,
                                         std::span<const TimePoint> times) {
    // The length check comes first because `two` reads fixed offsets, up to index 7 for the long
    // form.
    if (times.empty() || (typed.size() != 5 && typed.size() != 8)) return std::nullopt;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const bool colon = i == 2 || i == 5;
        if (colon ? typed[i] != ':' : (typed[i] < '0' || typed[i] > '9')) return std::nullopt;
    }
    auto two = [&typed](std::size_t at) { return (typed[at] - '0') * 10 + (typed[at + 1] - '0'); };
    const int hh = two(0), mm = two(3), ss = typed.size() == 8 ? two(6) : 0;
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    const std::time_t t = std::chrono::system_clock::to_time_t(around);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = hh;
    local.tm_min = mm;
    local.tm_sec = ss;
    // -1 has mktime work out whether daylight saving holds at the new hour, which may lie across a
    // clock change from `around`.
    local.tm_isdst = -1;
    // A time before the recording gives its first sample and one after it the last, so nullopt
    // means only bad text or no samples.
    return firstAtOrAfter(std::chrono::system_clock::from_time_t(std::mktime(&local)), times);
}

ReplayKey applyReplayKey(ReplayView& view, const platform::term::KeyEvent& key, ModalKind modal,
                         std::span<const TimePoint> times) {
    if (modal != ModalKind::None || times.empty()) return ReplayKey::NotMine;
    using platform::term::KeyCode;
    if (key.kind != platform::term::KeyEvent::Kind::Key || key.alt || key.ctrl || key.shift)
        return ReplayKey::NotMine;
    // Must precede the key handling below, or a typed character could be taken as a command.
    if (view.typing) return typingKey(view, key, times);
    // Also clears the message for keys that are then passed on as NotMine.
    view.message.clear();
    const std::size_t before = view.position;
    using std::chrono::minutes;
    if (key.code != KeyCode::Char) {
        if (key.code == KeyCode::Left)
            view.position = view.position > 0 ? view.position - 1 : 0;
        else if (key.code == KeyCode::Right)
            view.position = std::min(view.position + 1, times.size() - 1);
        else
            return ReplayKey::NotMine;
    } else {
        switch (key.rune) {
            case '[':
                view.position = stepBy(view.position, -minutes(1), times);
                break;
            case ']':
                view.position = stepBy(view.position, minutes(1), times);
                break;
            case '{':
                view.position = stepBy(view.position, -minutes(10), times);
                break;
            case '}':
                view.position = stepBy(view.position, minutes(10), times);
                break;
            case 'g':
                // An empty but present string opens the prompt: later keys go to typingKey, and
                // drawTimeline shows the text in place of the track.
                view.typing = std::string();
                break;
            case ' ':
                view.speed = view.speed == 0 ? 1 : view.speed == 1 ? 10 : view.speed == 10 ? 60 : 0;
                break;
            case 'c':
            case 'K':
                view.message = "a recording: cancel and terminate are off";
                break;
            case 'r':
            case 'p':
            case '+':
            case '-':
                break;
            default:
                return ReplayKey::NotMine;
        }
    }
    // `played` counts from the current sample, so time left over from the old one must not shorten
    // the wait at the new one. A key that leaves the position alone keeps it.
    if (view.position != before) view.played = 0;
    return ReplayKey::Handled;
}

bool playReplay(ReplayView& view, std::chrono::duration<double> elapsed, std::span<const TimePoint> times) {
    if (view.speed == 0 || times.empty()) return false;
    const std::size_t before = view.position;
    // Real time becomes recorded time: 0.5 s at 10x adds 5 s. With samples 2 s apart the loop then
    // moves two samples and keeps 1 s for the next call, so uneven or slow calls lose no time.
    view.played += elapsed.count() * view.speed;
    while (view.position + 1 < times.size()) {
        const double gap =
            std::chrono::duration<double>(times[view.position + 1] - times[view.position]).count();
        if (view.played < gap) break;
        view.played -= gap;
        ++view.position;
    }
    // Leftover time is dropped with the speed, so nothing carries over if the user steps back and
    // plays again.
    if (view.position + 1 >= times.size()) {
        view.speed = 0;
        view.played = 0;
    }
    return view.position != before;
}

}  // namespace quillmoor::live::screen
