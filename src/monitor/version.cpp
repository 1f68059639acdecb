// Which servers the live view can watch, and what each version offers its statements.
#include "monitor/version.hpp"

namespace quillmoor::monitor {

ServerFeatures featuresOf(int serverVersion) {
    ServerFeatures f;
    f.leaderPid = serverVersion >= 130000;
    f.queryId = serverVersion >= 140000;
    f.progressAnalyze = serverVersion >= 130000;
    f.progressBasebackup = serverVersion >= 130000;
    f.progressCopy = serverVersion >= 140000;
    f.lockWaitStart = serverVersion >= 140000;
    f.slotWalStatus = serverVersion >= 130000;
    f.statementsExecTime = serverVersion >= 130000;
    f.statementsTopLevel = serverVersion >= 140000;
    f.statIo = serverVersion >= 160000;
    f.statCheckpointer = serverVersion >= 170000;
    return f;
}

std::string versionText(int serverVersion) {
    // From 10 on the number is major * 10000 + minor; before, major * 10000 + minor * 100 + patch.
    if (serverVersion >= 100000)
        return std::to_string(serverVersion / 10000) + "." + std::to_string(serverVersion % 10000);
    return std::to_string(serverVersion / 10000) + "." + std::to_string(serverVersion / 100 % 100) + "." +
           std::to_string(serverVersion % 100);
}

std::optional<std::string> unsupportedReason(int serverVersion) {
    if (serverVersion <= 0 || serverVersion >= kOldestSupportedVersion) return std::nullopt;
    return "PostgreSQL " + versionText(serverVersion) +
           " is too old for the live view, which watches PostgreSQL 12 and later";
}

}  // namespace quillmoor::monitor
