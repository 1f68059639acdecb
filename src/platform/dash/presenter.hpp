// Showing a canvas on the curses screen the Terminal holds, sending only the cells that changed.
#pragma once

#include <map>
#include <utility>

#include "platform/dash/canvas.hpp"

namespace quillmoor::platform::dash {

/// Copies canvases onto the screen of the Terminal that is open (stdscr). Colour pairs are
/// made as they are first needed, up to what the terminal has (the default pair after that).
class Presenter {
public:
    /// `ascii`: show every cell holding a character outside ASCII (a combining mark included) as
    /// "?" (one per cell), so that only ASCII bytes reach a terminal whose locale is not UTF-8.
    explicit Presenter(bool ascii = false);

    /// Writes the canvas into the screen and brings the terminal up to date. Curses sends only
    /// what differs from what the terminal already shows: an unchanged canvas sends nothing.
    /// Cells beyond the screen are left out; screen cells beyond the canvas are blanked.
    void present(const Canvas& canvas);

    /// Makes the next present() redraw the whole terminal (after a resize, or when the process
    /// comes back to the foreground and the screen may have been changed by others).
    void invalidate();

    /// The colours the terminal has (0 for none).
    int colours() const;

    /// The screen's size as curses knows it, as a rectangle from (0, 0).
    Rect screen() const;

    /// Tells curses the terminal now has `width` by `height` cells (after a window-size change)
    /// and makes the next present() redraw everything.
    void resize(int width, int height);

    /// Gives the terminal back for a while (before the process stops): its modes as they were
    /// and the alternate screen left. The next present() takes it again, keypad and all.
    void release();

private:
    short pairFor(short fg, short bg);

    bool ascii_;
    std::map<std::pair<short, short>, short> pairs_;
    short nextPair_ = 1;
};

}  // namespace quillmoor::platform::dash
