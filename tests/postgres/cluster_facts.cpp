// The facts about the throwaway test cluster, read once from the file the fixture wrote.
#include "cluster_facts.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace quillmoor::testing {
namespace {

// A test registered against a cluster of another server version names that cluster's facts.
std::string factsPath() {
    const char* other = std::getenv("QM_PG_FACTS_FILE");
    return other != nullptr && *other != '\0' ? other : QM_PG_FACTS;
}

// A facts file's lines are `key=value`; anything else in it is passed over.
std::map<std::string, std::string> readFacts(std::ifstream& in) {
    std::map<std::string, std::string> facts;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) facts.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return facts;
}

std::map<std::string, std::string> load() {
    std::ifstream in(factsPath());
    if (!in)
        throw std::runtime_error(
            "no cluster facts at " + factsPath() +
            ": the postgres_cluster_start fixture has not run or the server did not start "
            "(run the tests through ctest, label postgres, and read that test's output)");
    return readFacts(in);
}

void runScript(const std::string& mode) {
    // The paths come from the build, never from test input; single quotes keep them one word.
    const std::string command =
        std::string("bash '") + QM_PG_CLUSTER_SCRIPT + "' " + mode + " '" + factsPath() + "' >/dev/null";
    const int status = std::system(command.c_str());
    if (status != 0)
        throw std::runtime_error("cluster.sh " + mode + " failed (status " + std::to_string(status) + ")");
}

}  // namespace

const std::string& clusterFact(const std::string& key) {
    static std::once_flag once;
    static std::map<std::string, std::string> facts;
    std::call_once(once, [] { facts = load(); });
    auto found = facts.find(key);
    if (found == facts.end()) throw std::runtime_error("the cluster facts lack " + key);
    return found->second;
}

const std::string& tlsClusterFact(const std::string& key) {
    static const std::map<std::string, std::string> facts = [] {
        std::ifstream in(QM_PG_TLS_FACTS);
        if (!in) throw std::runtime_error(std::string("no TLS cluster facts at ") + QM_PG_TLS_FACTS);
        return readFacts(in);
    }();
    const auto found = facts.find(key);
    if (found == facts.end()) throw std::runtime_error("the TLS cluster facts lack " + key);
    return found->second;
}

int serverVersionNum() { return std::stoi(clusterFact("server_version_num")); }

model::HostDetails clusterProfile(const std::string& role, const std::string& host) {
    model::HostDetails profile;
    profile.Hostname = host.empty() ? clusterFact("socket_dir") : host;
    profile.Username = clusterFact(role + "_user");
    profile.Secret = clusterFact(role + "_password");
    profile.DatabaseName = clusterFact("database");
    return profile;
}

std::string adminConnInfo() {
    return "host='" + clusterFact("socket_dir") + "' port=5432 user=" + clusterFact("admin_user") +
           " dbname=postgres";
}

void stopServer() { runScript("stop-server"); }
void startServer() { runScript("start-server"); }
void restartServer() { runScript("restart-server"); }

}  // namespace quillmoor::testing
