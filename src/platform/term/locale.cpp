// Choosing a UTF-8 locale for a screen library, and putting the previous one back.
#include "platform/term/locale.hpp"

#include <langinfo.h>

#include <clocale>

namespace quillmoor::platform::term {

bool isUtf8Codeset(std::string_view codeset) {
    std::string folded;
    for (char c : codeset) {
        if (c == '-' || c == '_') continue;
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded == "utf8";
}

LocaleGuard::LocaleGuard() {
    // setlocale(LC_ALL, nullptr) may give a composite name; it is still what setlocale accepts
    // back, so it restores every category as it was.
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    active_ = true;
    if (std::setlocale(LC_ALL, "") != nullptr && isUtf8Codeset(nl_langinfo(CODESET))) {
        utf8_ = true;
        return;
    }
    utf8_ = std::setlocale(LC_ALL, "C.UTF-8") != nullptr && isUtf8Codeset(nl_langinfo(CODESET));
}

void LocaleGuard::restore() {
    if (!active_) return;
    active_ = false;
    std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace quillmoor::platform::term
