// Reads the top-level members of a JSON settings file.
#include <nlohmann/json.hpp>

#include "platform/settings/readers.hpp"

namespace quillmoor::platform::settings {

namespace {

using json = nlohmann::json;

// Event-driven so that nothing is built for nested values and the nesting can be capped
// before it grows: the parser itself keeps no recursion, and neither does this handler.
class TopLevel {
public:
    Values values;

    bool null() { return scalar(std::nullopt); }
    bool boolean(bool v) { return scalar(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) {
        return scalar(decimalText(static_cast<std::int64_t>(v)));
    }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(std::to_string(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(decimalText(v)); }
    bool string(json::string_t& v) { return scalar(std::move(v)); }
    bool binary(json::binary_t&) { return scalar(std::nullopt); }
    bool key(json::string_t& k) {
        if (depth_ == 1) key_ = std::move(k);
        return true;
    }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) {
        // The document itself must be an object.
        if (depth_ == 0) return false;
        return open();
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool open() {
        ++depth_;
        return depth_ <= maxNesting;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool scalar(std::optional<std::string> v) {
        if (depth_ == 0) return false;
        if (depth_ == 1 && v) putSetting(values, key_, std::move(*v));
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

}  // namespace

sys::Result<Values> readJson(std::string_view text) {
    TopLevel handler;
    if (!json::sax_parse(text, &handler)) return sys::Result<Values>::failure("not a JSON object");
    return sys::Result<Values>::success(std::move(handler.values));
}

}  // namespace quillmoor::platform::settings
