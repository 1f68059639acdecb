// Fuzz target for one settings-file reader, named at build time by SETTINGS_READER (readJson,
// readToml, ...). No text may crash or hang the reader, however deeply it nests; what is read
// has lower-case keys; and the TOML reader gets back any UTF-8 value written as a basic string.
//
// An input that starts with a NUL byte is a pattern instead: unit, NUL, tail, NUL, head (the
// last two may be left out). It stands for the head, the unit repeated to some thousands of
// bytes, then the tail, and is read on a thread with a small stack. Deep nesting comes from
// repeating an opening ("[", "{\"a\":", "a.", "- "), which plain mutation reaches only slowly,
// and a reader that recursed that deep would run off such a stack at once.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"
#include "platform/text/utf8.hpp"

#ifndef SETTINGS_READER
#error "SETTINGS_READER names the reader under test"
#endif

namespace {

namespace settings = quillmoor::platform::settings;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void readAndCheck(std::string_view text) {
    const auto values = settings::SETTINGS_READER(text);
    if (!values) return;
    for (const auto& [key, value] : values.value())
        for (char c : key) check(c < 'A' || c > 'Z');
}

constexpr std::size_t repeatedUpTo = 64;
constexpr std::size_t repeatedLength = 8000;
constexpr std::size_t smallStack = 512 << 10;

void* readOnThread(void* text) {
    readAndCheck(*static_cast<const std::string*>(text));
    return nullptr;
}

// Cuts `rest` at its first NUL byte: gives what comes before, leaves what comes after.
std::string_view nextPart(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    return part;
}

void readRepeated(std::string_view pattern) {
    const std::string_view unit = nextPart(pattern);
    const std::string_view tail = nextPart(pattern);
    const std::string_view head = pattern;
    if (unit.empty() || unit.size() > repeatedUpTo) return;
    std::string text(head);
    text.reserve(head.size() + repeatedLength + unit.size() + tail.size());
    while (text.size() < head.size() + repeatedLength) text += unit;
    text += tail;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, smallStack);
    pthread_t thread;
    check(pthread_create(&thread, &attr, readOnThread, &text) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && text[0] == '\0') {
        readRepeated(text.substr(1));
        return 0;
    }
    readAndCheck(text);

    if (settings::SETTINGS_READER == &settings::readToml && quillmoor::platform::text::validUtf8(text)) {
        const auto back = settings::readToml("k = " + settings::tomlBasicString(text) + "\n");
        check(back.ok() && back.value().size() == 1 && back.value().at("k") == text);
    }
    return 0;
}
