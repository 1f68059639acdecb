// Choosing a UTF-8 locale for a screen library, and putting the previous one back.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::platform::term {

/// True when a codeset name (as nl_langinfo(CODESET) gives it) names UTF-8, whatever its
/// letter case and with or without the dash ("UTF-8", "utf8").
bool isUtf8Codeset(std::string_view codeset);

/// Switches to the environment's locale, or to C.UTF-8 when that one does not encode UTF-8
/// (box and line characters need it); restore() puts the previous locale back, once.
class LocaleGuard {
public:
    LocaleGuard();
    ~LocaleGuard() { restore(); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

    /// True when the locale switched to encodes UTF-8; false when neither could be had.
    bool utf8() const { return utf8_; }

    /// Puts the locale in force before construction back; later calls do nothing.
    void restore();

private:
    std::string previous_;
    bool active_ = false;
    bool utf8_ = false;
};

}  // namespace quillmoor::platform::term
