// Reading a tmux screen capture with escapes back into cells with their colours.
#include "screen_cells.hpp"

#include <cstdlib>

namespace quillmoor::testing {

namespace {

// Turns terminal text with escape sequences into a grid of characters and colours. The constructor
// walks the capture once and carries the current foreground and background along; applySgr changes
// that pair at a colour sequence, and the characters that follow are stored with it. The lookups
// then read the finished grid.
void applySgr(const std::string& params, int& fg, int& bg) {
    std::vector<int> codes;
    std::size_t pos = 0;
    while (pos <= params.size()) {
        std::size_t end = params.find(';', pos);
        if (end == std::string::npos) end = params.size();
        // An empty parameter counts as 0, so the bare ESC[m gives the single code 0 and resets
        // both colours.
        codes.push_back(end > pos ? std::atoi(params.substr(pos, end - pos).c_str()) : 0);
        pos = end + 1;
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        int c = codes[i];
        if (c == 0)
            fg = bg = -1;
        else if (c >= 30 && c <= 37)
            fg = c - 30;
        else if (c == 39)
            fg = -1;
        else if (c >= 40 && c <= 47)
            bg = c - 40;
        else if (c == 49)
            bg = -1;
        else if (c >= 90 && c <= 97)
            fg = c - 90 + 8;
        else if (c >= 100 && c <= 107)
            bg = c - 100 + 8;
        else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
            (c == 38 ? fg : bg) = codes[i + 2];
            // 38;5;12 is three codes for one colour; the skip keeps 5 and 12 from being read as
            // codes themselves.
            i += 2;
        }
    }
}

}  // namespace

ScreenCells::ScreenCells(const std::string& capture) {
    // Declared outside the loop because colours carry over a line feed into the next row.
    int fg = -1, bg = -1;
    rows_.emplace_back();
    for (std::size_t i = 0; i < capture.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm')
                applySgr(capture.substr(i + 2, end - i - 2), fg, bg);
            i = end + 1;
        } else if (c == '\n') {
            rows_.emplace_back();
            ++i;
        } else {
            // The first byte tells the length of a UTF-8 character: "╔" begins with 0xE2, so three
            // bytes go into one cell.
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            rows_.back().push_back(ScreenCell{capture.substr(i, len), fg, bg});
            i += len;
        }
    }
}

ScreenCell ScreenCells::at(int col, int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<std::size_t>(row)];
    if (col < 0 || col >= static_cast<int>(r.size())) return {};
    return r[static_cast<std::size_t>(col)];
}

std::string ScreenCells::text(int row, int from, int to) const {
    std::string out;
    for (int c = from; c <= to; ++c) {
        std::string ch = at(c, row).ch;
        // Columns past the end of a row read as spaces, so callers can compare with padded text.
        out += ch.empty() ? " " : ch;
    }
    return out;
}

}  // namespace quillmoor::testing
