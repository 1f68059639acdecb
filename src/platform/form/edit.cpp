// A one-line text editor: the text, the insertion point and the editing moves on them.
#include "platform/form/edit.hpp"

#include <cwchar>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::form {

namespace {

// A word is a run of anything but these.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

// wcwidth measures by the current locale and returns -1 for what it cannot print. Counting that as
// 1 keeps a sum of widths from shrinking.
int cellWidth(char32_t c) {
    int w = ::wcwidth(static_cast<wchar_t>(c));
    return w < 0 ? 1 : w;
}

int cellWidth(std::u32string_view text) {
    int total = 0;
    for (char32_t c : text) total += cellWidth(c);
    return total;
}

// A range check only: it also rejects surrogates and values above U+10FFFF, but does not ask
// whether a code point is assigned.
bool isPrintable(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c < 0xA0) return false;
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

LineEdit::LineEdit(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        text::Rune r = text::decodeRune(utf8, pos);
        text_.push_back(r.value);
        pos += r.size;
    }
    cursor_ = text_.size();
}

std::string LineEdit::utf8() const {
    std::string out;
    for (char32_t c : text_) text::appendUtf8(out, c);
    return out;
}

// The post-increment inserts at the old insertion point and leaves the new one just after the
// character.
void LineEdit::insert(char32_t c) { text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_++), c); }

void LineEdit::left() {
    if (cursor_ > 0) --cursor_;
}

void LineEdit::right() {
    if (cursor_ < text_.size()) ++cursor_;
}

void LineEdit::home() { cursor_ = 0; }

void LineEdit::end() { cursor_ = text_.size(); }

// Shared by wordLeft and deleteWordBefore, so both stop at the same place. In "one two  " from 9,
// the first loop goes back to 7 and the second to 4.
std::size_t LineEdit::wordStartBefore() const {
    std::size_t i = cursor_;
    while (i > 0 && isBlank(text_[i - 1])) --i;
    while (i > 0 && !isBlank(text_[i - 1])) --i;
    return i;
}

void LineEdit::wordLeft() { cursor_ = wordStartBefore(); }

// In "one  two" from 0, the first loop stays, the second reaches 3 and the third stops at 5, the
// start of the next word.
void LineEdit::wordRight() {
    std::size_t i = cursor_;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    while (i < text_.size() && !isBlank(text_[i])) ++i;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    cursor_ = i;
}

void LineEdit::backspace() {
    if (cursor_ == 0) return;
    text_.erase(--cursor_, 1);
}

void LineEdit::deleteForward() {
    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
}

// Erasing from size() is a valid no-op, but an index beyond it would throw, so this relies on
// cursor_ never exceeding the text.
void LineEdit::killToEnd() { text_.erase(cursor_); }

void LineEdit::clear() {
    text_.clear();
    cursor_ = 0;
}

void LineEdit::deleteWordBefore() {
    std::size_t start = wordStartBefore();
    text_.erase(start, cursor_ - start);
    cursor_ = start;
}

void LineEdit::setCursor(std::size_t index) { cursor_ = index < text_.size() ? index : text_.size(); }

}  // namespace quillmoor::platform::form
