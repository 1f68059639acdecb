// Running the built binary in a throwaway environment and capturing what it leaves behind.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::testing {

/// What a finished process produced.
struct ProcessResult {
    std::string out;  ///< standard output
    std::string err;  ///< standard error
    int status = -1;  ///< exit status, or 128 + signal number
};

/// How to start a process.
struct ProcessSpec {
    std::vector<std::string> args;           ///< argv[1..]; the binary is argv[0]
    std::map<std::string, std::string> env;  ///< the whole environment (nothing inherited)
    std::string stdinData;                   ///< fed on standard input, then closed
    std::optional<std::string> cwd;          ///< working directory
    bool detachTerminal = true;              ///< start a new session: no controlling terminal
    int timeoutSeconds = 20;                 ///< killed after this long
    unsigned umask = 022;                    ///< the child's file-creation mask
};

/// The path of the quillmoor binary under test.
std::string binaryPath();

/// Runs `binary` with the launch and waits for it.
ProcessResult runProcess(const std::string& binary, const ProcessSpec& launch);

/// Runs quillmoor with the launch.
inline ProcessResult runQuillmoor(const ProcessSpec& launch) { return runProcess(binaryPath(), launch); }

/// A fresh directory under the temporary directory, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    /// The path of `name` inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// The environment the process tests start from: HOME, TZ=UTC, TERM, PATH, LANG.
std::map<std::string, std::string> baseEnv(const std::string& home);

/// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

/// The whole content of a file, or "" when it cannot be read.
inline std::string fileText(const std::string& path) { return readFile(path).value_or(""); }

/// Writes a file whole (creating or truncating it).
void writeFile(const std::string& path, const std::string& content);

/// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);

}  // namespace quillmoor::testing
