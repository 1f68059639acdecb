// A one-line text editor: the text, the insertion point and the editing moves on them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::platform::form {

/// Width in terminal cells of one character: 0 for combining marks, 2 for wide characters,
/// 1 for everything else (characters the locale cannot measure included).
int cellWidth(char32_t c);

/// Cells taken by a whole text.
int cellWidth(std::u32string_view text);

/// True for a character that may be typed into a field: not a C0 or C1 control, not DEL.
bool isPrintable(char32_t c);

/// The text of one field as characters, and an insertion point between them (0 = before the
/// first, size() = after the last). Every move keeps the insertion point inside the text.
class LineEdit {
public:
    LineEdit() = default;
    /// Starts with `utf8` (invalid bytes become U+FFFD) and the insertion point at its end.
    explicit LineEdit(std::string_view utf8);

    const std::u32string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    /// The text in UTF-8.
    std::string utf8() const;

    void insert(char32_t c);
    void left();
    void right();
    void home();
    void end();
    /// Back over blanks, then back over the word before them.
    void wordLeft();
    /// On past blanks, the next word and the blanks after it.
    void wordRight();
    /// Deletes the character before the insertion point.
    void backspace();
    /// Deletes the character at the insertion point.
    void deleteForward();
    /// Deletes from the insertion point to the end.
    void killToEnd();
    /// Empties the text.
    void clear();
    /// Deletes the word before the insertion point together with the blanks after that word.
    void deleteWordBefore();
    /// Puts the insertion point at `index`, clamped to the text.
    void setCursor(std::size_t index);

private:
    std::size_t wordStartBefore() const;
    std::u32string text_;
    std::size_t cursor_ = 0;
};

}  // namespace quillmoor::platform::form
