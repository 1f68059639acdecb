// Golden files: expected output kept in a text file beside a test, rewritten only on request.
#include "golden.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace quillmoor::testing {

bool updatingGoldens() {
    const char* value = std::getenv(kUpdateGoldensVariable);
    return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::string> readGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeGolden(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace quillmoor::testing
