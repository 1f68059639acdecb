// Fuzz target for the log line layout and the quoting helpers: whatever the message and the field
// values hold, a plain line is one line whose every item reads back as what was put in, and the
// quoted forms never span two lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logger/layout.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"
#include "unquote.hpp"

namespace {

namespace logger = quillmoor::logger;
namespace text = quillmoor::platform::text;
using quillmoor::fuzz::unquote;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Keys the program records under, and the ones that clash with the line's own items.
constexpr std::string_view keys[] = {"file",       "add config", "duplicate file", "loadFailed", "session",
                                     "users",      "msg",        "time",           "level",      "Zeta",
                                     "fields.msg", "query",      "a b c",          "_"};

constexpr logger::Level levels[] = {logger::Level::Fatal, logger::Level::Error, logger::Level::Warning,
                                    logger::Level::Info, logger::Level::Debug};

bool bare(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
               b == '.' || b == '_' || b == '/' || b == '^' || b == '+' || b == '@';
    });
}

// Reads one value at `at` in a line: bare up to the next blank or line feed, or quoted. Checks
// that the value is quoted exactly when it must be, and moves `at` past it.
std::string readValue(std::string_view line, std::size_t& at) {
    if (at < line.size() && line[at] == '"') {
        const auto q = unquote(line, at, true);
        check(q.has_value());
        check(!bare(q->text));
        at = q->end;
        return q->text;
    }
    const std::size_t end = line.find_first_of(" \n", at);
    check(end != std::string_view::npos);
    std::string v(line.substr(at, end - at));
    check(bare(v));
    at = end;
    return v;
}

// Expects `word` at `at` and moves past it.
void expect(std::string_view line, std::size_t& at, std::string_view word) {
    check(line.substr(at, word.size()) == word);
    at += word.size();
}

std::string writtenKey(std::string_view key) {
    if (key == "time" || key == "msg" || key == "level") return "fields." + std::string(key);
    return std::string(key);
}

void checkPlainLine(FuzzedDataProvider& in) {
    const logger::Level level = in.PickValueInArray(levels);
    const std::string time = in.ConsumeRandomLengthString(64);
    const std::string message = in.ConsumeRandomLengthString(256);
    logger::Fields fields;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t n = 0; n < count; ++n) {
        const std::string key(in.PickValueInArray(keys));
        if (in.ConsumeBool())
            fields[key] = in.ConsumeIntegral<std::int64_t>();
        else
            fields[key] = in.ConsumeRandomLengthString(256);
    }

    const std::string line = logger::plainLine(time, level, message, fields);
    check(!line.empty() && line.find('\n') == line.size() - 1);
    check(line.find(" \n") == std::string::npos);

    std::size_t at = 0;
    expect(line, at, "time=");
    check(readValue(line, at) == time);
    expect(line, at, " level=");
    expect(line, at, logger::levelWord(level));
    if (!message.empty()) {
        expect(line, at, " msg=");
        check(readValue(line, at) == message);
    }

    std::vector<std::pair<std::string, std::string>> wanted, seen;
    for (const auto& [key, value] : fields) {
        const auto* s = std::get_if<std::string>(&value);
        wanted.emplace_back(writtenKey(key), s ? *s : std::to_string(std::get<std::int64_t>(value)));
    }
    while (at + 1 < line.size()) {
        expect(line, at, " ");
        const std::size_t equals = line.find('=', at);
        check(equals != std::string::npos);
        std::string key = line.substr(at, equals - at);
        at = equals + 1;
        // Fields follow in byte order of the keys they are written with.
        check(seen.empty() || seen.back().first <= key);
        seen.emplace_back(std::move(key), readValue(line, at));
    }
    expect(line, at, "\n");
    std::sort(wanted.begin(), wanted.end());
    std::sort(seen.begin(), seen.end());
    check(seen == wanted);
}

// The local time of a line's first item: fixed layout, always quoted since it holds colons.
void checkTime(FuzzedDataProvider& in) {
    const std::time_t when = in.ConsumeIntegralInRange<std::int64_t>(-62135596800LL, 253402300799LL);
    std::tm local{};
    if (!gmtime_r(&when, &local)) return;
    local.tm_gmtoff = in.ConsumeIntegralInRange<long>(-18 * 3600, 18 * 3600);
    const std::string t = logger::rfc3339(local);
    check(t.size() == (local.tm_gmtoff == 0 ? 20u : 25u));
    const std::string layout = local.tm_gmtoff == 0 ? "dddd-dd-ddTdd:dd:ddZ" : "dddd-dd-ddTdd:dd:dd*dd:dd";
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == 'd')
            check(t[i] >= '0' && t[i] <= '9');
        else if (layout[i] == '*')
            check(t[i] == (local.tm_gmtoff < 0 ? '-' : '+'));
        else
            check(t[i] == layout[i]);
    }
    check(text::logValue(t).front() == '"');
}

// quote() and backQuote(): one line, and the text comes back.
void checkQuotes(std::string_view s) {
    const std::string q = text::quote(s);
    const auto back = unquote(q, 0, false);
    check(back.has_value() && back->end == q.size() && back->text == s);

    const std::string b = text::backQuote(s);
    if (b.front() == '`') {
        check(b.size() == s.size() + 2 && b.back() == '`' && b.substr(1, s.size()) == s);
        check(text::validUtf8(s) && s.find('`') == std::string_view::npos);
        for (std::size_t i = 0; i < s.size(); i += text::decodeRune(s, i).size)
            check(text::isPrint(text::decodeRune(s, i).value));
    } else {
        check(b == q);
    }
    check(b.find('\n') == std::string::npos && b.find('\r') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkQuotes(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider in(data, size);
    checkTime(in);
    checkPlainLine(in);
    return 0;
}
