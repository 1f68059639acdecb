// What a form looks like: every cell of the terminal with its character and its colour role.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/form/model.hpp"

namespace quillmoor::platform::form {

/// The colour roles of a form's cells.
enum class Role { Background, Border, Title, Label, Field, Button, FocusedButton };
/// How many roles there are.
inline constexpr std::size_t roleCount = 7;

/// One cell. `text` is the character shown (with any combining marks after it); it is empty in
/// the right half of a wide character, which the cell to its left covers.
struct Cell {
    std::u32string text = U" ";
    Role role = Role::Background;
};

/// The whole screen of a form.
struct Canvas {
    int cols = 0, rows = 0;
    std::vector<Cell> cells;
    /// Where the terminal cursor stands (col, row); empty when it is hidden.
    std::optional<std::pair<int, int>> cursor;

    Cell& at(int col, int row) { return cells[static_cast<std::size_t>(row * cols + col)]; }
    const Cell& at(int col, int row) const { return cells[static_cast<std::size_t>(row * cols + col)]; }
    /// The characters of one row in UTF-8 (for tests and debugging).
    std::string rowText(int row) const;
};

/// Draws the form at its current size.
Canvas render(const Form& form);

/// `text` cut to at most `cells` cells; when cut, the last visible cell shows "…".
std::u32string fitWithEllipsis(const std::u32string& text, int cells);

}  // namespace quillmoor::platform::form
