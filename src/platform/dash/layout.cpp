// Splitting a rectangle into rows or columns by fixed sizes and shares, with minimum sizes.
#include "platform/dash/layout.hpp"

#include <algorithm>
#include <cmath>

namespace quillmoor::platform::dash {

namespace {

std::vector<int> sizes(int total, const std::vector<Part>& parts) {
    const std::size_t n = parts.size();
    std::vector<int> size(n, 0);
    std::vector<bool> open(n, false);  // share parts still to be given their share
    int taken = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Part& p = parts[i];
        size[i] = std::max(0, p.share > 0 ? p.min : p.size);
        open[i] = p.share > 0;
        taken += size[i];
    }
    if (taken > total) {
        // Not even the fixed sizes and minimums fit: cut from the last part backwards.
        int excess = taken - total;
        for (std::size_t i = n; i-- > 0 && excess > 0;) {
            const int cut = std::min(size[i], excess);
            size[i] -= cut;
            excess -= cut;
        }
        return size;
    }
    // Share out what the fixed parts leave; a part whose share falls under its minimum keeps
    // the minimum and drops out, and the rest is shared again among the others.
    int fixedTaken = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!open[i]) fixedTaken += size[i];
    int pool = total - fixedTaken;
    while (true) {
        double shares = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (open[i]) shares += parts[i].share;
        if (shares <= 0) break;
        bool pinned = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!open[i]) continue;
            if (std::floor(pool * parts[i].share / shares) < parts[i].min) {
                open[i] = false;
                pool -= size[i];
                pinned = true;
            }
        }
        if (pinned) continue;
        int given = 0;
        std::size_t last = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (!open[i]) continue;
            size[i] = static_cast<int>(std::floor(pool * parts[i].share / shares));
            given += size[i];
            last = i;
        }
        if (last < n) size[last] += pool - given;  // the rounding leftovers
        break;
    }
    return size;
}

}  // namespace

std::vector<Rect> split(const Rect& rect, Axis axis, const std::vector<Part>& parts, int gap) {
    const int length = axis == Axis::Rows ? rect.height() : rect.width();
    gap = std::max(0, gap);
    const int gaps = parts.empty() ? 0 : gap * static_cast<int>(parts.size() - 1);
    std::vector<int> size = sizes(std::max(0, length - gaps), parts);
    std::vector<Rect> out;
    int at = axis == Axis::Rows ? rect.y0 : rect.x0;
    const int end = at + length;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int from = std::min(at, end);
        const int to = std::min(from + size[i], end);
        if (to <= from) {
            out.push_back(Rect{});
        } else if (axis == Axis::Rows) {
            out.push_back(Rect{rect.x0, from, rect.x1, to});
        } else {
            out.push_back(Rect{from, rect.y0, to, rect.y1});
        }
        at = to + (size[i] > 0 ? gap : 0);
    }
    return out;
}

Axis fitAxis(const Rect& rect, int minWidth) { return rect.width() >= minWidth ? Axis::Columns : Axis::Rows; }

Rect inset(const Rect& rect, int margin) {
    Rect r{rect.x0 + margin, rect.y0 + margin, rect.x1 - margin, rect.y1 - margin};
    return r.empty() ? Rect{} : r;
}

Rect centred(const Rect& outer, int width, int height) {
    width = std::clamp(width, 0, outer.width());
    height = std::clamp(height, 0, outer.height());
    if (width == 0 || height == 0) return Rect{};
    const int x = outer.x0 + (outer.width() - width) / 2;
    const int y = outer.y0 + (outer.height() - height) / 2;
    return Rect{x, y, x + width, y + height};
}

Rect rowOf(const Rect& rect, int row) {
    if (row < 0 || row >= rect.height() || rect.empty()) return Rect{};
    return Rect{rect.x0, rect.y0 + row, rect.x1, rect.y0 + row + 1};
}

}  // namespace quillmoor::platform::dash
