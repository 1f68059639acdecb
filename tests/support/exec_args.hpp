// The argument and environment arrays a test builds for execve.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillmoor::testing {

/// argv and envp for execve, kept alive as long as the object.
class ExecArgs {
public:
    ExecArgs(const std::string& binary, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env);
    ExecArgs(const ExecArgs&) = delete;
    ExecArgs& operator=(const ExecArgs&) = delete;
    char* const* argv() { return argvPtrs_.data(); }
    char* const* envp() { return envpPtrs_.data(); }

private:
    std::vector<std::string> argv_, envp_;
    std::vector<char*> argvPtrs_, envpPtrs_;
};

}  // namespace quillmoor::testing
