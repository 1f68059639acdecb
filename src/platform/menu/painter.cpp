// The inline painter: frames at most 60 times a second, each written whole in one write.
#include "platform/menu/painter.hpp"

#include <algorithm>

namespace quillmoor::platform::menu {

std::string buildFrame(std::size_t previousLines, int width, std::string_view text) {
    const std::string back = "\x1b[" + std::to_string(width) + "D";
    std::string out;
    out.reserve(text.size() + text.size() / 8 + previousLines * 8 + 2 * back.size() + 8);
    if (previousLines > 0) {
        for (std::size_t i = 1; i < previousLines; ++i) out += "\x1b[2K\x1b[1A";
        out += back;
        out += "\x1b[2K";
    }
    std::size_t from = 0;
    while (true) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) {
            out.append(text.substr(from));
            break;
        }
        out.append(text.substr(from, nl - from));
        out += "\r\n";
        from = nl + 1;
    }
    out += back;
    return out;
}

Painter::Painter(Writer write, Time start) : write_(std::move(write)), start_(start) {}

Painter::Time Painter::nextBoundary(Time now) const {
    auto elapsed = std::max(now - start_, Time::duration::zero());
    auto frames = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed) / framePeriod;
    return start_ + (frames + 1) * framePeriod;
}

void Painter::submit(std::string text, Time now) {
    pending_ = std::move(text);
    if (!due_) due_ = nextBoundary(now);
}

std::optional<Painter::Time> Painter::due() const { return pending_ ? due_ : std::nullopt; }

void Painter::service(Time now) {
    if (pending_ && due_ && now >= *due_) paint();
}

void Painter::flush() {
    if (pending_) paint();
}

void Painter::paint() {
    std::string text = std::move(*pending_);
    pending_.reset();
    due_.reset();
    if (last_ && *last_ == text) return;
    write_(buildFrame(lines_, width_, text));
    lines_ = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    last_ = std::move(text);
}

}  // namespace quillmoor::platform::menu
