// What starting the built binary costs in shared libraries: the PostgreSQL client library is
// opened only when a command connects, so it must be neither needed by the binary nor loaded by
// commands that never connect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace quillmoor::testing {
namespace {
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The NEEDED entries of an ELF file's dynamic section, as readelf lists them.
std::vector<std::string> neededLibraries(const std::string& file) {
    ProcessSpec launch;
    launch.args = {"-d", file};
    launch.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
    const ProcessResult result = runProcess("/usr/bin/readelf", launch);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> needed;
    std::istringstream lines(result.out);
    const std::string marker = "Shared library: [";
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const auto start = line.find(marker);
        const auto end = line.rfind(']');
        if (start == std::string::npos || end == std::string::npos || end < start) {
            ADD_FAILURE() << "unexpected readelf line: " << line;
            continue;
        }
        needed.push_back(line.substr(start + marker.size(), end - start - marker.size()));
    }
    return needed;
}

// The objects the dynamic loader mapped, from its "file=NAME [n];  needed by ..." report lines.
std::vector<std::string> mappedObjects(const std::string& loaderReport) {
    std::vector<std::string> mapped;
    std::istringstream lines(loaderReport);
    const std::string marker = "file=";
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find(marker);
        if (start == std::string::npos || line.find("needed by") == std::string::npos) continue;
        const auto end = line.find(' ', start);
        mapped.push_back(line.substr(start + marker.size(), end - start - marker.size()));
    }
    return mapped;
}

TEST(Startup, BinaryDoesNotNeedThePostgresClientLibrary) {
    const auto needed = neededLibraries(binaryPath());
    // The C library is always needed: without it the dynamic section was not read at all.
    ASSERT_THAT(needed, Contains("libc.so.6"));
    EXPECT_THAT(needed, Not(Contains(StartsWith("libpq"))));
}

TEST(Startup, HelpDoesNotLoadThePostgresClientLibrary) {
    const std::vector<std::vector<std::string>> commands = {{"help"}, {"--help"}, {"add", "--help"}};
    for (const auto& args : commands) {
        TempDir home;
        ProcessSpec launch;
        launch.args = args;
        launch.env = baseEnv(home.path());
        launch.env["LD_DEBUG"] = "files";  // the loader names every object it maps, on stderr
        const ProcessResult result = runQuillmoor(launch);
        EXPECT_EQ(result.status, 0) << args[0];
        const auto mapped = mappedObjects(result.err);
        ASSERT_THAT(mapped, Contains("libc.so.6")) << "the loader reported nothing:\n" << result.err;
        EXPECT_THAT(mapped, Not(Contains(HasSubstr("libpq")))) << args[0];
    }
}

}  // namespace
}  // namespace quillmoor::testing
