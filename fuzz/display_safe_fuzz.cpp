// Fuzz target for making outside text safe to show: what comes out holds no control and nothing
// that changes a terminal's layout, making it safe again changes nothing, and the widths the
// text is measured, cut, padded and wrapped by add up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace {

namespace text = quillmoor::platform::text;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Written out here rather than taken from the code under test: C0, DEL, C1, the separators,
// the bidirectional controls, the joiner and the presentation selectors.
bool mustNotShow(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200D ||
           c == 0xFE0E || c == 0xFE0F;
}

void checkSafe(const std::string& out) {
    check(text::validUtf8(out));
    for (char32_t c : text::decodeUtf8(out)) check(!mustNotShow(c));
}

// The cells of a text are the sum of its characters' cells, wherever it is split between two.
void checkWidths(const std::string& out, std::size_t splitSeed) {
    const int cells = text::textCells(out);
    int sum = 0;
    for (char32_t c : text::decodeUtf8(out)) {
        const int w = text::charCells(c);
        check(w >= 0 && w <= 2);
        sum += w;
    }
    check(sum == cells);
    if (!out.empty()) {
        std::size_t split = splitSeed % (out.size() + 1);
        while (split < out.size() && (static_cast<unsigned char>(out[split]) & 0xC0) == 0x80) ++split;
        check(text::textCells(out.substr(0, split)) + text::textCells(out.substr(split)) == cells);
    }
    for (int room : {0, 1, 2, 3, 7, 40}) {
        const std::string fitted = text::fitCells(out, room);
        check(text::textCells(fitted) <= room);
        // A field of no cells shows nothing, not even a lone mark.
        if (cells <= room && room > 0) check(fitted == out);
        check(text::textCells(text::padCells(out, room)) == room);
        check(text::textCells(text::padCells(out, room, text::Align::Right)) == room);
    }
    for (int room : {2, 5, 13}) {
        for (const std::string& line : text::wrapCells(out, room)) {
            check(text::textCells(line) <= room);
            checkSafe(line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // long texts find nothing short ones do not, only slower
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    const std::string blank = text::displaySafe(in, text::LineBreaks::Blank);
    const std::string escaped = text::displaySafe(in, text::LineBreaks::Escape);
    for (const std::string* out : {&blank, &escaped}) checkSafe(*out);
    // Once safe, always safe: neither form changes when made safe again, in either mode.
    check(text::displaySafe(blank, text::LineBreaks::Blank) == blank);
    check(text::displaySafe(escaped, text::LineBreaks::Escape) == escaped);
    check(text::displaySafe(escaped, text::LineBreaks::Blank) == escaped);
    for (char c : blank) check(c != '\n' && c != '\r' && c != '\t');
    // Valid text without anything to show differently passes byte for byte.
    bool plain = text::validUtf8(in);
    if (plain)
        for (char32_t c : text::decodeUtf8(in)) plain = plain && !mustNotShow(c) && c != U'\\';
    if (plain) check(blank == in && escaped == in);

    checkWidths(blank, size);
    return 0;
}
