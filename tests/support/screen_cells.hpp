// Reading a tmux screen capture with escapes back into cells with their colours.
#pragma once

#include <string>
#include <vector>

namespace quillmoor::testing {

/// One cell of a captured screen: its character and its palette colours (-1 = default).
struct ScreenCell {
    std::string ch;
    int fg = -1;
    int bg = -1;
};

/// A captured screen as rows of cells. Each character counts as one cell, which holds for the
/// box-drawing and ASCII characters the tests look at.
class ScreenCells {
public:
    /// Parses `capture-pane -p -e` output (SGR colour sequences and UTF-8 text).
    explicit ScreenCells(const std::string& capture);
    /// The cell at (col, row); an empty cell with default colours beyond what was captured.
    ScreenCell at(int col, int row) const;
    /// The characters of [from, to] on one row.
    std::string text(int row, int from, int to) const;

private:
    std::vector<std::vector<ScreenCell>> rows_;
};

}  // namespace quillmoor::testing
