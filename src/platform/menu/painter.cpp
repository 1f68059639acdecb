// The inline painter: frames at most 60 times a second, each written whole in one write.
#include "platform/menu/painter.hpp"

#include <algorithm>

#include "platform/menu/cells.hpp"

namespace quillmoor::platform::menu {

namespace {

std::string backBy(int width) { return "\x1b[" + std::to_string(width) + "D"; }

void appendText(std::string& out, int width, std::string_view text) {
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
    out += backBy(width);
}

}  // namespace

std::string buildFrame(std::size_t previousLines, int width, std::string_view text) {
    const std::string back = backBy(width);
    std::string out;
    out.reserve(text.size() + text.size() / 8 + previousLines * 8 + 2 * back.size() + 8);
    if (previousLines > 0) {
        for (std::size_t i = 1; i < previousLines; ++i) out += "\x1b[2K\x1b[1A";
        out += back;
        out += "\x1b[2K";
    }
    appendText(out, width, text);
    return out;
}

std::string buildFrameAfterResize(std::size_t rowsAbove, int width, std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 32);
    if (rowsAbove > 0) out += "\x1b[" + std::to_string(rowsAbove) + "A";
    out += backBy(width);
    // The first row is erased on its own, the rest below it with the cursor saved: some
    // terminals (tmux) move the whole screen into the scrollback when it is erased from its
    // top left corner, which is where the frame often starts.
    out +=
        "\x1b[2K\x1b"
        "7\x1b[1B\x1b[J\x1b"
        "8";
    appendText(out, width, text);
    return out;
}

std::size_t rowsAboveAfterResize(std::string_view text, int paintedWidth, int width) {
    const std::size_t lastNl = text.rfind('\n');
    const std::string_view last = lastNl == std::string_view::npos ? text : text.substr(lastNl + 1);
    const std::size_t lastRowsBefore = lineRows(last, paintedWidth);
    if (width < 1 || paintedWidth < 1) return textRows(text, paintedWidth) - 1;
    // A rewrapping terminal keeps the cursor on the cell it stood on: the start of the last
    // line's last row, that many cells into the line.
    std::size_t rows = 0;
    if (lastNl != std::string_view::npos) rows = textRows(text.substr(0, lastNl), width);
    return rows +
           (lastRowsBefore - 1) * static_cast<std::size_t>(paintedWidth) / static_cast<std::size_t>(width);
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
    std::size_t rowsAbove = lines_ > 0 ? lines_ - 1 : 0;
    bool moved = false;  // the terminal moved the old frame's rows: erase it to the screen's end
    if (last_ && paintedWidth_ > 0 && width_ > 0 && (width_ != paintedWidth_ || height_ != paintedHeight_)) {
        // Rewrapping terminals keep the cursor on its screen row: rows a rewrap adds above it go
        // up into the scrollback, rows it takes away are filled from there. Others keep the old
        // rows; the erase covers both.
        const std::size_t now =
            width_ != paintedWidth_ ? rowsAboveAfterResize(*last_, paintedWidth_, width_) : rowsAbove;
        std::size_t erase = std::max(now, rowsAbove);
        if (now > rowsAbove)
            hiddenRows_ += now - rowsAbove;
        else
            hiddenRows_ -= std::min(hiddenRows_, rowsAbove - now);
        moved = now != rowsAbove;
        // A taller screen takes rows back from the scrollback, the most recent first. Once rows
        // of the frame went up there, every row that comes back is erased: how many of them
        // are the frame's is only an estimate, and a row left behind would be a stray copy.
        if (height_ > paintedHeight_ && paintedHeight_ > 0 && hiddenRows_ > 0) {
            const auto growth = static_cast<std::size_t>(height_ - paintedHeight_);
            hiddenRows_ -= std::min(hiddenRows_, growth);
            erase += growth;
            moved = true;
        }
        // A screen too short for the rows above the cursor has pushed the top ones away.
        if (height_ > 0 && now >= static_cast<std::size_t>(height_))
            hiddenRows_ = std::max(hiddenRows_, now - static_cast<std::size_t>(height_ - 1));
        rowsAbove = erase;
    }
    // Identical text is not painted again unless the terminal moved the frame's rows: the
    // screen still shows it as painted.
    if (last_ && *last_ == text && !moved) return;
    if (moved)
        write_(buildFrameAfterResize(rowsAbove, width_, text));
    else
        write_(buildFrame(lines_, width_, text));
    lines_ = textRows(text, width_);
    paintedWidth_ = width_;
    paintedHeight_ = height_;
    last_ = std::move(text);
}

}  // namespace quillmoor::platform::menu
