// Fuzz target for key decoding: any input decodes without a crash, into well-formed events, and
// into the same events however it is cut into reads.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/term/key_decoder.hpp"

namespace {

namespace term = quillmoor::platform::term;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkEvent(const term::KeyEvent& e) {
    switch (e.kind) {
        case term::KeyEvent::Kind::Key:
            if (e.code == term::KeyCode::Char)
                check(e.rune <= 0x10ffff && (e.rune < 0xd800 || e.rune > 0xdfff));
            break;
        case term::KeyEvent::Kind::Paste:
            check(e.text.size() <= term::KeyDecoder::maxPasteBytes);
            break;
        case term::KeyEvent::Kind::Ignored:
            check(!e.text.empty());
            break;
        case term::KeyEvent::Kind::Mouse:
            check(e.mouse.col >= 0 && e.mouse.row >= 0);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the read lengths; the rest is what the terminal sent.
    const unsigned seed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto t = term::KeyDecoder::Clock::now();

    term::KeyDecoder whole;
    std::vector<term::KeyEvent> once = whole.feed(bytes, t);
    for (auto& e : whole.flush()) once.push_back(std::move(e));

    term::KeyDecoder cut;
    std::vector<term::KeyEvent> pieces;
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t length = 1 + (state >> 16) % 7;
        for (auto& e : cut.feed(bytes.substr(at, length), t)) pieces.push_back(std::move(e));
        at += length;
    }
    for (auto& e : cut.flush()) pieces.push_back(std::move(e));

    for (const auto& e : once) checkEvent(e);
    check(once == pieces);
    // Nothing waits after a flush, unless a paste is still open.
    if (whole.deadline()) __builtin_trap();
    return 0;
}
