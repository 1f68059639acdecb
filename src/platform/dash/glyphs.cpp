// The characters widgets draw frames and bars with.
#include "platform/dash/glyphs.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "platform/term/locale.hpp"
#include "platform/text/ascii.hpp"

namespace quillmoor::platform::dash {

const Glyphs& unicodeGlyphs() {
    static const Glyphs glyphs{
        .unicode = true,
        .horizontal = "─",
        .vertical = "│",
        .topLeft = "┌",
        .topRight = "┐",
        .bottomLeft = "└",
        .bottomRight = "┘",
        .ellipsis = "…",
        .eighths = {"▏", "▎", "▍", "▌", "▋", "▊", "▉", "█"},
        .barEmpty = "·",
        .moreAbove = "▲",
        .moreBelow = "▼",
        .separator = "│",
    };
    return glyphs;
}

const Glyphs& asciiGlyphs() {
    static const Glyphs glyphs{
        .unicode = false,
        .horizontal = "-",
        .vertical = "|",
        .topLeft = "+",
        .topRight = "+",
        .bottomLeft = "+",
        .bottomRight = "+",
        .ellipsis = "~",
        .eighths = {"#", "#", "#", "#", "#", "#", "#", "#"},
        .barEmpty = ".",
        .moreAbove = "^",
        .moreBelow = "v",
        .separator = "|",
    };
    return glyphs;
}

const Glyphs& glyphsFor(bool utf8) { return utf8 ? unicodeGlyphs() : asciiGlyphs(); }

bool environmentIsUtf8() {
    // A locale object of its own, so the process's locale stays whatever it is.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        // A locale that is named but not installed: its name still says what the terminal
        // was set up for.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            if (value == nullptr || *value == '\0') continue;
            const std::string lower = text::asciiLower(value);
            return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
        }
        return false;
    }
    const bool utf8 = term::isUtf8Codeset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return utf8;
}

}  // namespace quillmoor::platform::dash
