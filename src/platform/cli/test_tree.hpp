// A small command tree shared by the parser's unit tests; actions record what they were given.
#pragma once

#include <string>
#include <vector>

#include "platform/cli/command.hpp"

namespace quillmoor::platform::cli::testing {

/// prog (no action; persistent --config, local --toggle/-t)
///   add  (action; local --name/-n text, --verbose/-v bool)
///   load (action)
///   group (no action; persistent --level/-l text)
///     deep (action)
struct TestTree {
    std::vector<std::string> calls;  ///< "<command path>:<word>,<word>" per action run
    std::string config, level, name;
    bool toggle = false, verbose = false;

    Action recorder() {
        return [this](Command& c, const std::vector<std::string>& words) {
            std::string entry = c.path() + ":";
            for (std::size_t i = 0; i < words.size(); ++i) entry += (i ? "," : "") + words[i];
            calls.push_back(entry);
        };
    }

    Command root{"prog", "Short of prog", "Long of prog.\n\nSecond paragraph.  \n\n"};
    Command add{"add", "Add a thing", "Adds a thing.", recorder()};
    Command load{"load", "Load a thing", "Loads a thing.", recorder()};
    Command group{"group", "Group of commands", "Holds deep."};
    Command deep{"deep", "Deep one", "Deep down.", recorder()};

    TestTree() {
        root.addCommand(add);
        root.addCommand(load);
        root.addCommand(group);
        group.addCommand(deep);
        root.persistentFlags().addText("config", 0, &config, "", "config file");
        root.localFlags().addBool("toggle", U't', &toggle, false, "toggle it");
        add.localFlags().addText("name", U'n', &name, "", "the name");
        add.localFlags().addBool("verbose", U'v', &verbose, false, "say more");
        group.persistentFlags().addText("level", U'l', &level, "", "the level");
    }
};

}  // namespace quillmoor::platform::cli::testing
