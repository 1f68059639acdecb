// Tests of splitting rectangles into rows and columns, and of the small rectangle helpers.
#include "platform/dash/layout.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::dash {
namespace {

// The sizes along the axis, -1 for a part that got no room.
std::vector<int> lengths(const std::vector<Rect>& rects, Axis axis) {
    std::vector<int> out;
    for (const Rect& r : rects) out.push_back(r.empty() ? -1 : (axis == Axis::Rows ? r.height() : r.width()));
    return out;
}

TEST(SplitTest, FixedPartsSharesAndMinimums) {
    const struct {
        const char* name;
        int length;
        std::vector<Part> parts;
        int gap;
        // By weight, 10 cells at 1 to 3 give 2.5 and 7.5, floored to 2 and 7, and the spare cell
        // goes to the last share: 2 and 8. With a minimum of 6 the first part's 2 is too little,
        // so it keeps 6 and the other gets the remaining 4. In the vanishing case 8 cells are
        // wanted and 4 exist, so the last part loses its 2 and the middle one 2 of its 3.
        std::vector<int> sizes;
    } cases[] = {
        {"fixed only", 10, {Part::fixed(3), Part::fixed(4)}, 0, {3, 4}},
        {"share takes the rest", 24, {Part::fixed(1), Part::flex(1), Part::fixed(1)}, 0, {1, 22, 1}},
        {"shares by weight", 10, {Part::flex(1), Part::flex(3)}, 0, {2, 8}},
        {"rounding goes to the last share", 10, {Part::flex(1), Part::flex(1), Part::flex(1)}, 0, {3, 3, 4}},
        {"a minimum is kept", 10, {Part::flex(1, 6), Part::flex(3)}, 0, {6, 4}},
        {"gaps between parts", 11, {Part::flex(1), Part::flex(1)}, 1, {5, 5}},
        {"too small: cut from the last", 5, {Part::fixed(3), Part::flex(1, 4)}, 0, {3, 2}},
        {"too small: later parts vanish",
         4,
         {Part::fixed(3), Part::fixed(3), Part::flex(1, 2)},
         0,
         {3, 1, -1}},
        {"nothing to share", 0, {Part::flex(1), Part::fixed(2)}, 0, {-1, -1}},
        {"no parts", 7, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Axis axis : {Axis::Rows, Axis::Columns}) {
            // The rectangle starts away from the origin, and at different offsets along and across
            // the axis, so a split that forgot the origin or mixed up the axes would fail.
            const Rect rect = axis == Axis::Rows ? Rect{2, 1, 9, 1 + c.length} : Rect{1, 2, 1 + c.length, 9};
            const std::vector<Rect> got = split(rect, axis, c.parts, c.gap);
            EXPECT_EQ(lengths(got, axis), c.sizes);
            // In order, inside the rectangle, never overlapping, full across the other axis.
            int at = axis == Axis::Rows ? rect.y0 : rect.x0;
            for (const Rect& r : got) {
                // A part without room comes back as Rect{} at the origin, outside this rectangle,
                // so the position checks cannot apply to it.
                if (r.empty()) continue;
                if (axis == Axis::Rows) {
                    // At least, not equal, because a gap may lie between neighbours; the next test
                    // checks exact positions.
                    EXPECT_GE(r.y0, at);
                    EXPECT_LE(r.y1, rect.y1);
                    EXPECT_EQ(r.x0, rect.x0);
                    EXPECT_EQ(r.x1, rect.x1);
                    at = r.y1;
                } else {
                    EXPECT_GE(r.x0, at);
                    EXPECT_LE(r.x1, rect.x1);
                    EXPECT_EQ(r.y0, rect.y0);
                    EXPECT_EQ(r.y1, rect.y1);
                    at = r.x1;
                }
            }
        }
    }
}

// Of 20 columns the gap takes 2 and the fixed part 4, so the share part gets 14, from column 6 to
// 20.
TEST(SplitTest, PartsSitOneAfterTheOtherWithTheGap) {
    const std::vector<Rect> got = split(Rect{0, 0, 20, 3}, Axis::Columns, {Part::fixed(4), Part::flex(1)}, 2);
    EXPECT_EQ(got, (std::vector<Rect>{{0, 0, 4, 3}, {6, 0, 20, 3}}));
}

// The limit is inclusive: a width of exactly 60 still goes side by side. The height plays no part.
TEST(RectHelpersTest, PanelsStackWhenTooNarrowSideBySide) {
    EXPECT_EQ(fitAxis(Rect{0, 0, 80, 24}, 60), Axis::Columns);
    EXPECT_EQ(fitAxis(Rect{0, 0, 60, 24}, 60), Axis::Columns);
    EXPECT_EQ(fitAxis(Rect{0, 0, 40, 12}, 60), Axis::Rows);
}

TEST(RectHelpersTest, InsetCentredAndRow) {
    EXPECT_EQ(inset(Rect{0, 0, 10, 5}), (Rect{1, 1, 9, 4}));
    EXPECT_EQ(inset(Rect{0, 0, 10, 5}, 2), (Rect{2, 2, 8, 3}));
    // Two columns less one on each side leave none, and the result is then Rect{}, not a
    // zero-width rectangle at the inset position.
    EXPECT_EQ(inset(Rect{0, 0, 2, 5}), Rect{});
    // Half the spare space goes before the box: (80 - 20) / 2 = 30 columns and (24 - 6) / 2 = 9
    // rows.
    EXPECT_EQ(centred(Rect{0, 0, 80, 24}, 20, 6), (Rect{30, 9, 50, 15}));
    EXPECT_EQ(centred(Rect{0, 0, 10, 4}, 20, 6), (Rect{0, 0, 10, 4}));  // cut to fit
    EXPECT_EQ(centred(Rect{0, 0, 10, 4}, 0, 6), Rect{});
    EXPECT_EQ(rowOf(Rect{3, 2, 9, 5}, 1), (Rect{3, 3, 9, 4}));
    // The rectangle has three rows, 0 to 2, so row 3 is the first one outside.
    EXPECT_EQ(rowOf(Rect{3, 2, 9, 5}, 3), Rect{});
    EXPECT_EQ(rowOf(Rect{3, 2, 9, 5}, -1), Rect{});
}

}  // namespace
}  // namespace quillmoor::platform::dash
