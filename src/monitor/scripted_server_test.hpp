// A stand-in for the server in unit tests: answers statements from a script, remembers them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/pg/result.hpp"

namespace quillmoor::monitor::testing {

using Answer = std::function<platform::sys::Result<platform::pg::QueryResult>()>;

struct ScriptedServer {
    std::vector<Answer> answers;
    std::vector<std::string> asked;

    Exec exec() {
        return [this](std::string_view sql) {
            asked.emplace_back(sql);
            if (asked.size() > answers.size())
                return platform::sys::Result<platform::pg::QueryResult>::failure("unexpected statement");
            return answers[asked.size() - 1]();
        };
    }

    /// As a server of that version (server_version_num) on every connection.
    VersionedExec versionedExec(int serverVersion) {
        return
            [this, serverVersion](const StatementFor& statement) { return exec()(statement(serverVersion)); };
    }
};

inline Answer rows(std::vector<platform::pg::ColumnDef> columns, std::vector<std::vector<platform::pg::Cell>> cells) {
    return [columns, cells] {
        return platform::sys::Result<platform::pg::QueryResult>::success(platform::pg::makeResult(columns, cells));
    };
}

inline Answer fails(std::string error) {
    return [error] { return platform::sys::Result<platform::pg::QueryResult>::failure(error); };
}

}  // namespace quillmoor::monitor::testing
