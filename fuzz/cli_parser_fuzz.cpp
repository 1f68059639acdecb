// Fuzz target for the command-line parser: any list of words may be run through a small tree;
// nothing may crash, and every outcome must be reported the way the parser promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/execute.hpp"

namespace {

namespace cli = quillmoor::platform::cli;

void check(bool holds) {
    if (!holds) std::abort();
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// The input is the command line: words separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }

    std::vector<std::string> seen;
    bool ran = false;
    auto action = [&](cli::Command&, const std::vector<std::string>& words) {
        ran = true;
        seen = words;
    };
    cli::Command root("prog", "Short", "Long.");
    cli::Command add("add", "Adds", "Adds things.", action);
    cli::Command group("group", "Groups", "Holds deep.");
    cli::Command deep("deep", "Deep", "Deep down.", action);
    root.addCommand(add);
    root.addCommand(group);
    group.addCommand(deep);
    root.persistentFlags().addText("config", 0, nullptr, "", "config file");
    root.localFlags().addBool("toggle", U't', nullptr, false, "toggle");
    add.localFlags().addText("name", U'n', nullptr, "", "name");
    group.persistentFlags().addText("level", U'\u00e9', nullptr, "x", "level");

    std::string out, err;
    int hooks = 0;
    cli::Streams streams{[&](std::string_view s) { out += s; }, [&](std::string_view s) { err += s; }};
    auto error = cli::execute(root, args, {[&] { ++hooks; }}, streams);

    if (error) {
        // A failure is reported on the error stream and runs nothing.
        check(startsWith(err, "Error: " + *error + "\n"));
        check(out.empty() && !ran && hooks == 0);
    } else if (ran) {
        // The hook ran first; the action's words are input words, in order.
        check(hooks == 1 && out.empty() && err.empty());
        std::size_t at = 0;
        for (const auto& w : seen) {
            while (at < args.size() && args[at] != w) ++at;
            check(at < args.size());
            ++at;
        }
    } else {
        // A help screen, or the help command's report of an unknown topic.
        check(err.empty() ? !out.empty() : startsWith(err, "Unknown help topic ") && out.empty());
    }
    return 0;
}
