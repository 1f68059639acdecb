// The client library's messages as the program passes them on.
#include "platform/pg/message.hpp"

namespace quillmoor::platform::pg {

std::string trimmedMessage(const char* message) {
    std::string text = message == nullptr ? "" : message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace quillmoor::platform::pg
