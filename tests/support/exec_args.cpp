// The argument and environment arrays a test builds for execve.
#include "exec_args.hpp"

namespace quillmoor::testing {

ExecArgs::ExecArgs(const std::string& binary, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
    argv_.push_back(binary);
    argv_.insert(argv_.end(), args.begin(), args.end());
    for (auto& [k, v] : env) envp_.push_back(k + "=" + v);
    for (auto& s : argv_) argvPtrs_.push_back(s.data());
    argvPtrs_.push_back(nullptr);
    for (auto& s : envp_) envpPtrs_.push_back(s.data());
    envpPtrs_.push_back(nullptr);
}

}  // namespace quillmoor::testing
