// Showing a canvas on the curses screen the Terminal holds, sending only the cells that changed.
#include "platform/dash/presenter.hpp"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "platform/color/color.hpp"
#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::dash {

namespace {

// The colour number curses is asked for; -1 is the terminal's default.
short fitted(Colour c, int colours) {
    return static_cast<short>(color::fitToTerminal(static_cast<int>(c), colours).index);
}

}  // namespace

Presenter::Presenter(bool ascii) : ascii_(ascii) {}

int Presenter::colours() const { return has_colors() ? COLORS : 0; }

void Presenter::invalidate() { clearok(curscr, TRUE); }

Rect Presenter::screen() const {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    return Rect{0, 0, cols, rows};
}

void Presenter::resize(int width, int height) {
    if (width > 0 && height > 0) resize_term(height, width);
    invalidate();
}

void Presenter::release() { endwin(); }

short Presenter::pairFor(short fg, short bg) {
    if (fg < 0 && bg < 0) return 0;
    const auto key = std::make_pair(fg, bg);
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    // Past the terminal's pairs (or what a short can number) colours fall back to the default.
    const int limit = std::min(COLOR_PAIRS, static_cast<int>(SHRT_MAX));
    if (nextPair_ >= limit || init_pair(nextPair_, fg, bg) == ERR) return 0;
    pairs_.emplace(key, nextPair_);
    return nextPair_++;
}

namespace {

// The wide characters of one cell's glyph: its character and the combining marks after it, as
// many as a curses cell holds. Marks the C library does not take as zero-width are left out,
// since the library refuses a cell that holds them.
std::wstring wideGlyph(const std::string& glyph) {
    std::wstring out;
    for (std::size_t pos = 0; pos < glyph.size() && out.size() < CCHARW_MAX - 1;) {
        const text::Rune r = text::decodeRune(glyph, pos);
        const wchar_t c = static_cast<wchar_t>(r.valid ? r.value : U'?');
        if (out.empty() || ::wcwidth(c) == 0) out.push_back(c);
        pos += r.size;
    }
    return out;
}

}  // namespace

void Presenter::present(const Canvas& canvas) {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    const int colourCount = colours();
    bool substituted = false;  // the left half of a wide character went out as "?"
    bool wideDrawn = false;    // it went out whole, covering the cell to its right
    for (int y = 0; y < rows; ++y) {
        substituted = wideDrawn = false;
        for (int x = 0; x < cols; ++x) {
            Cell cell;
            if (x < canvas.width() && y < canvas.height()) cell = canvas.at(x, y);
            std::wstring wide;
            if (cell.glyph.empty()) {
                if (wideDrawn) {
                    wideDrawn = false;
                    continue;
                }
                wide = substituted ? L"?" : L" ";
                substituted = false;
            } else {
                wide = wideGlyph(cell.glyph);
                const int cells = text::charCells(static_cast<char32_t>(wide[0]));
                // Marks count too: their UTF-8 holds bytes an 8-bit terminal takes for controls.
                const bool ascii = std::all_of(wide.begin(), wide.end(), [](wchar_t w) { return w < 0x80; });
                // The library measures characters with the C library's table; where that one
                // disagrees, or the character would not fit, or the terminal takes ASCII only,
                // a "?" per cell keeps every column where the canvas has it.
                if ((ascii_ && !ascii) || ::wcwidth(wide[0]) != cells || x + cells > cols || wide[0] == 0) {
                    wide = L"?";
                    substituted = cells == 2;
                    wideDrawn = false;
                } else {
                    substituted = false;
                    wideDrawn = cells == 2;
                }
            }
            attr_t attrs = A_NORMAL;
            if (cell.style.bold) attrs |= A_BOLD;
            if (cell.style.reverse) attrs |= A_REVERSE;
            if (cell.style.dim) attrs |= A_DIM;
            short pair = 0;
            if (colourCount > 0)
                pair = pairFor(fitted(cell.style.fg, colourCount), fitted(cell.style.bg, colourCount));
            cchar_t cc;
            if (setcchar(&cc, wide.c_str(), attrs, pair, nullptr) == ERR) {
                const wchar_t fallback[] = {L'?', L'\0'};
                setcchar(&cc, fallback, attrs, pair, nullptr);
            }
            // Writing the last cell of the screen reports an error for the cursor that cannot
            // move on; the cell is written all the same.
            mvwadd_wch(stdscr, y, x, &cc);
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace quillmoor::platform::dash
