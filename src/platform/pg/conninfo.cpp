// Writing values into keyword/value connection strings.
#include "platform/pg/conninfo.hpp"

#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {

std::string quoteConnValue(std::string_view value) {
    std::string quoted;
    // Room for the two outer quotes only; each escaped character makes the string one longer than
    // that.
    quoted.reserve(value.size() + 2);
    quoted += '\'';
    for (char c : value) {
        // The backslash goes in before the character itself, so it's becomes 'it\'s' and a lone
        // backslash becomes two.
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

sys::Result<std::vector<std::pair<std::string, std::string>>> parseConnInfo(std::string_view conninfo) {
    auto lib = libpq();
    if (!lib) return sys::Result<std::vector<std::pair<std::string, std::string>>>::failure(lib.error());
    return parseConnInfo(*lib.value(), conninfo);
}

sys::Result<std::vector<std::pair<std::string, std::string>>> parseConnInfo(const Libpq& lib,
                                                                            std::string_view conninfo) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    using R = sys::Result<Pairs>;
    // The parser takes a C string and would stop at the first NUL, silently dropping whatever
    // follows, so such input is refused up front.
    if (conninfo.find('\0') != std::string_view::npos)
        return R::failure("connection string holds a NUL byte");
    const std::string text(conninfo);
    char* error = nullptr;
    PQconninfoOption* options = lib.PQconninfoParse(text.c_str(), &error);
    if (options == nullptr) {
        // A null error text means the client ran out of memory even for the message. The text is
        // copied before the client's buffer is freed.
        std::string message = error == nullptr ? "out of memory" : error;
        lib.PQfreemem(error);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return R::failure(message);
    }
    Pairs set;
    // An entry with a null keyword ends the array. A null value means the string left the keyword
    // unset, while an empty value counts as set and is kept.
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
        if (o->val != nullptr) set.emplace_back(o->keyword, o->val);
    lib.PQconninfoFree(options);
    return R::success(std::move(set));
}

}  // namespace quillmoor::platform::pg
