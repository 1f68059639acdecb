// A test fixture whose activity log lives in a directory of its own, named in the settings store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings/store.hpp"
#include "process.hpp"

namespace quillmoor::testing {

/// Points the log settings (logsdirectory, logfile "log") at a fresh directory for each test;
/// the global settings store is reset before and after. Only for tests that link the store.
class LogDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto& store = platform::settings::global();
        store.reset();
        store.setDefault("logsdirectory", dir_.string());
        store.setDefault("logfile", "log");
    }
    void TearDown() override { platform::settings::global().reset(); }

    /// The log's whole text ("" when there is no log).
    std::string logText() const { return fileText((dir_ / "log").string()); }

    /// The log's lines from the level item on: the time before it differs from run to run.
    std::vector<std::string> logLines() const {
        std::istringstream in(logText());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const auto level = line.find(" level=");
            lines.push_back(level == std::string::npos ? line : line.substr(level + 1));
        }
        return lines;
    }

    TempDir tmp_;
    std::filesystem::path dir_{tmp_.path()};
};

}  // namespace quillmoor::testing
