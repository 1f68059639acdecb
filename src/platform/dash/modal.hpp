// Drawing boxes over the screen: a y/n question, and a text viewer for help or a long query.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::platform::dash {

/// Clears a width by height box centred in `screen` (cut to fit) in `style`, frames it with
/// `title` and returns its inside.
Rect drawModal(Canvas& canvas, const Rect& screen, int width, int height, std::string_view title,
               const Glyphs& glyphs, Style style = {});

/// Draws a modal holding `question` (wrapped) and, under it, "y / n". It is as wide as the
/// question needs, at most the screen's width.
void drawQuestion(Canvas& canvas, const Rect& screen, std::string_view title, std::string_view question,
                  const Glyphs& glyphs, Style style = {});

/// The scrolling position of a text viewer.
struct TextView {
    std::size_t top = 0;  ///< the first line shown

    /// Moves by `delta` lines within `lines` lines of which `visible` show at once.
    void scroll(long delta, std::size_t lines, std::size_t visible);
};

/// What a text viewer showed: its wrapped lines in all and how many show at once, for the
/// caller's page moves.
struct TextShown {
    std::size_t lines = 0;
    std::size_t visible = 0;
};

/// Draws a modal filling `screen` less a margin of one cell (two columns when it is wide
/// enough) with `body` wrapped to its inside, from view.top on (clamped), and the markers
/// in the frame's right column when lines are cut off above or below.
TextShown drawTextViewer(Canvas& canvas, const Rect& screen, std::string_view title, std::string_view body,
                         TextView& view, const Glyphs& glyphs, Style style = {});

}  // namespace quillmoor::platform::dash
