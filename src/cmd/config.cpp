// The workspace under the home directory and the settings store's set-up.
#include "cmd/config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "cmd/root.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/home.hpp"

namespace quillmoor::cmd {

namespace sys = platform::sys;
namespace settings = platform::settings;

namespace {

// The fixed names of the workspace and its subdirectories.
const std::string configHome = ".quillmoor";
const std::string logsDirectory = "logs";
const std::string hostsDirectory = "hosts";
const std::string configDirectory = "config";
const std::string queryDirectory = "query";

const std::string seedFileName = "config.toml";
const std::string searchedBaseName = ".config";

std::string homeOrExit() {
    auto home = sys::homeDirectory();
    if (!home) {
        sys::messageLine(home.error());
        sys::exitProcess(1);
    }
    return home.value();
}

// Only a plain "nothing there" leads to creation; any other answer, including a failed
// question, leaves the path alone and lets later users of it fail in their own way.
bool nothingAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The paths to make, shortest first: every prefix that ends a component, then the path itself.
std::vector<std::string> prefixesOf(const std::string& path) {
    std::vector<std::string> out;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' && path[i - 1] != '/') out.push_back(path.substr(0, i));
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    std::string whole = path.substr(0, end);
    if (!whole.empty() && (out.empty() || out.back() != whole)) out.push_back(whole);
    return out;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes `path` and its missing parents; gives the error text of the first mkdir that failed.
sys::Result<std::string> makeDirectories(const std::string& path) {
    const auto prefixes = prefixesOf(path);
    for (size_t i = 0; i < prefixes.size(); ++i) {
        const std::string& dir = prefixes[i];
        const bool last = i + 1 == prefixes.size();
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && (!last || S_ISDIR(st.st_mode))) continue;
        if (::mkdir(dir.c_str(), 0755) == 0) continue;
        int err = errno;
        // Made by another process in the meantime: as good as made by us.
        if (err == EEXIST && isDirectory(dir)) continue;
        if (err == EEXIST && last && ::stat(dir.c_str(), &st) == 0) err = ENOTDIR;
        return sys::Result<std::string>::failure(sys::pathError("mkdir", dir, err));
    }
    return sys::Result<std::string>::success(path);
}

}  // namespace

void createConfigDirectory(const std::string& path) {
    auto made = makeDirectories(path);
    if (!made) {
        sys::messageLine("error occurred writing config files, may not have correct permissions");
        sys::messageLine(made.error());
        sys::exitProcess(1);
    }
}

std::string directoryInit() {
    const std::string workspace = homeOrExit() + "/" + configHome;
    if (nothingAt(workspace)) createConfigDirectory(workspace);
    for (const std::string* name : {&logsDirectory, &hostsDirectory, &configDirectory, &queryDirectory}) {
        const std::string dir = workspace + "/" + *name;
        if (nothingAt(dir)) createConfigDirectory(dir);
    }
    return workspace;
}

std::string& configFlagValue() {
    static std::string value;
    return value;
}

void initConfig() {
    const std::string workspace = directoryInit();
    auto& store = settings::global();
    if (!cfgFile().empty()) {
        // A named settings file replaces the whole layered set-up; nothing is read here.
        store.setConfigFile(cfgFile());
        return;
    }
    const std::string configDir = workspace + "/" + configDirectory;
    store.addConfigPath(configDir + "/");
    store.setConfigName(searchedBaseName);

    store.setDefault("configHome", configHome);
    store.setDefault("hostsDirectory", workspace + "/" + hostsDirectory);
    store.setDefault("logsDirectory", workspace + "/" + logsDirectory);
    store.setDefault("configDirectory", configDir);
    store.setDefault("queryDirectory", workspace + "/" + queryDirectory);
    store.setDefault("logLevel", "debug");
    store.setDefault("logfile", "log");
    store.automaticEnv();

    // The seed file is a convenience: failing to write it must not stop the run.
    (void)store.writeConfigIfAbsent(configDir + "/" + seedFileName);

    if (auto read = store.readInConfig()) sys::messageLine("Using config file: " + read.value());
}

}  // namespace quillmoor::cmd
