// Reading string capabilities from the terminal description the curses library has current.
#include "platform/term/terminfo.hpp"

#include <curses.h>
#include <term.h>

namespace quillmoor::platform::term {

std::string_view stringCapability(const char* name) {
    const char* value = tigetstr(name);
    // A null pointer means absent, (char*)-1 that the name is not a string capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

}  // namespace quillmoor::platform::term
