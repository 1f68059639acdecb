// Tests of the JSON settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Runs readJson over short documents, each paired with the settings it should give, or with
// std::nullopt for a refusal. Together the rows pin three rules: scalars directly inside the outer
// object are stored as text, deeper values leave no trace, and a document that is malformed, too
// deep or not an object fails as a whole.
TEST(JsonReader, Table) {
    // The outer object is itself one level, so 63 arrays inside it make 64 and pass, while 64
    // arrays make 65 and fail. The largest unsigned 64-bit number is there because it would not
    // survive a signed conversion. The inner k must not replace the outer one, which holds because
    // the handler notes keys at depth 1 only.
    expectCases(
        readJson,
        {
            {"scalars as text",
             R"({"hostsDirectory": "/x", "n": 42, "f": 1.5, "e": 1e3, "neg": -7, "u": 18446744073709551615,
             "t": true, "no": false})",
             Values{{"hostsdirectory", "/x"},
                    {"n", "42"},
                    {"f", "1.5"},
                    {"e", "1000"},
                    {"neg", "-7"},
                    {"u", "18446744073709551615"},
                    {"t", "true"},
                    {"no", "false"}}},
            {"keys without case, later wins", R"({"HostsDirectory": "/a", "hostsdirectory": "/b"})",
             Values{{"hostsdirectory", "/b"}}},
            {"escapes decoded", R"({"s": "a\tb\"\u00e9\ud83d\ude00"})",
             Values{{"s", "a\tb\"\xC3\xA9\xF0\x9F\x98\x80"}}},
            {"nested values and null skipped", R"({"a": {"k": "inner"}, "l": [1, "x"], "z": null, "k": "v"})",
             Values{{"k", "v"}}},
            {"empty object", "{}", Values{}},
            {"64 levels accepted", R"({"a": )" + repeat("[", 63) + repeat("]", 63) + R"(, "k": "v"})",
             Values{{"k", "v"}}},
            {"65 levels refused", R"({"a": )" + repeat("[", 64) + repeat("]", 64) + "}", std::nullopt},
            {"truncated", R"({"a": "b")", std::nullopt},
            {"trailing comma", R"({"a": "b",})", std::nullopt},
            {"top-level array", R"(["a"])", std::nullopt},
            {"top-level string", R"("a")", std::nullopt},
            {"empty text", "", std::nullopt},
            {"text after the object", R"({"a": "b"} x)", std::nullopt},
            {"invalid UTF-8 in a string", "{\"a\": \"\xff\"}", std::nullopt},
            {"a million nested arrays", R"({"a": )" + repeat("[", deep) + repeat("]", deep) + "}",
             std::nullopt},
            {"a million nested objects", repeat(R"({"a":)", deep) + "1" + repeat("}", deep), std::nullopt},
            {"a million unclosed arrays at the top", repeat("[", deep), std::nullopt},
        });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
