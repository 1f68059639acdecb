// Tests of the chooser's labels for extended profiles.
#include "cmd/load_labels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cmd/chooser.hpp"

namespace quillmoor::cmd {
namespace {

namespace fs = std::filesystem;

TEST(ChooserLabel, ThePortShowsOnlyWhenItIsNotTheDefault) {
    struct Case {
        std::string name;
        int port;
        std::string label;
    } const cases[] = {
        {"db1", 5432, "db1"},
        {"db1", 6543, "db1:6543"},
        {"127.0.0.1", 6432, "127.0.0.1:6432"},
        {"::1", 6543, "[::1]:6543"},
        {"fe80::1%lo", 5432, "fe80::1%lo"},
        {"/run/postgresql", 6543, "/run/postgresql:6543"},
    };
    // Brackets come only with a port: "fe80::1%lo" on 5432 stays bare despite its colons, while
    // the socket path has no colon and takes ":6543" directly.
    for (const auto& c : cases) EXPECT_EQ(chooserLabel(c.name, c.port), c.label) << c.name;
}

TEST(ChooserLabels, ReadEachProfileAndKeepTheNameOfOneThatCannotBeRead) {
    const fs::path dir = fs::path(::testing::TempDir()) / "qm-labels";
    // The path is the same on every run, so leftovers of an interrupted one are cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir / "subdir");
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    };
    write("plain", R"({"hostname":"plain"})");
    write("tls", R"({"hostname":"tls","port":"6543"})");
    write("bad", R"({"hostname":"bad","port":0})");
    write("broken", "{");
    // The last four fail in different ways: a refused port, broken JSON, a directory and a missing
    // file. Each still yields its bare name, keeping labels in step with names by index.
    const std::vector<std::string> names{"plain", "tls", "bad", "broken", "subdir", "missing"};
    EXPECT_EQ(chooserLabels(dir.string(), names, "/h"),
              (std::vector<std::string>{"plain", "tls:6543", "bad", "broken", "subdir", "missing"}));
    fs::remove_all(dir);
}

TEST(ChooserLabels, TheMenuShowsTheLabelsAndHandsBackTheName) {
    host m;
    m.t = "title";
    m.choices = {"a", "b"};
    m.labels = {"a", "b:6543"};
    m.choice = 1;
    const std::string view = View(m);
    EXPECT_NE(view.find("[x] b:6543"), std::string::npos) << view;
    EXPECT_NE(view.find("[ ] a\n"), std::string::npos) << view;
    // Enter hands over the entry from choices, not from labels; with "b:6543" the load flow would
    // build the path of a profile that does not exist.
    auto [next, cmd] = Update(m, platform::menu::Msg(platform::menu::KeyMsg{"enter"}));
    EXPECT_EQ(next.File.take(), std::optional<std::string>("b"));
}

}  // namespace
}  // namespace quillmoor::cmd
