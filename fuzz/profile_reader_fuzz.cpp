// Fuzz target for the profile readers (basic and extended) and the writer: no input may crash
// them, what is read must survive being written and read again, and any bytes written as a value
// read back cleaned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/utf8.hpp"
#include "profile/profile.hpp"

namespace {

namespace profile = quillmoor::profile;
namespace text = quillmoor::platform::text;

/// The text with every byte outside a valid UTF-8 sequence replaced by U+FFFD.
std::string cleaned(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const text::Rune rune = text::decodeRune(bytes, i);
        if (rune.valid)
            out.append(bytes.substr(i, rune.size));
        else
            text::appendUtf8(out, text::replacementChar);
        i += rune.size;
    }
    return out;
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto read = profile::decodeProfile(bytes)) {
        for (const std::string* field : {&read->Secret, &read->Hostname, &read->DatabaseName, &read->Username})
            check(text::validUtf8(*field));
        const auto again = profile::decodeProfile(profile::encodeProfile(*read));
        check(again.has_value() && *again == *read);
    }

    // The extended reader accepts only what the basic one does, with the same four fields, and
    // what it reads survives being written and read again.
    if (const auto extended = profile::decodeExtendedProfile(bytes, "/home/fuzz"); extended.ok()) {
        const auto basic = profile::decodeProfile(bytes);
        auto fourFields = extended.value();
        fourFields.Options.reset();
        check(basic.has_value() && *basic == fourFields);
        const auto again =
            profile::decodeExtendedProfile(profile::encodeProfile(extended.value()), "/home/fuzz");
        check(again.ok() && again.value() == extended.value());
    }

    // The same bytes as a value: the writer must cope with anything it is handed.
    const quillmoor::model::HostDetails raw{std::string(bytes), "h", std::string(bytes.substr(0, size / 2)), ""};
    const auto back = profile::decodeProfile(profile::encodeProfile(raw));
    check(back.has_value());
    check(back->Secret == cleaned(raw.Secret) && back->DatabaseName == cleaned(raw.DatabaseName));
    return 0;
}
