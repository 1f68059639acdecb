// The facts about the throwaway test clusters (where it listens, its roles and their passwords).
#pragma once

#include <map>
#include <string>

#include "model/forms.hpp"

namespace quillmoor::testing {

/// Reads the facts file that the cluster fixture wrote; throws (failing the calling test, with the
/// reason) when the fixture did not run or the file lacks the key.
const std::string& clusterFact(const std::string& key);

/// The same for the second cluster, the one that takes TCP connections over TLS only (fixture
/// pg_tls_cluster).
const std::string& tlsClusterFact(const std::string& key);

/// The cluster's server_version_num (e.g. 150010), as the server reported it at start-up.
int serverVersionNum();

/// A profile for one of the cluster's roles: `role` names the fact prefix ("scram", "md5", ...);
/// the host is the socket directory unless `host` is given.
model::HostDetails clusterProfile(const std::string& role, const std::string& host = "");

/// The administrator's connection string (over the socket, no password).
std::string adminConnInfo();

/// Stops only the server of the running cluster (its data, socket directory and facts stay), waits
/// until it is down, and throws with the script's reason when it cannot. Tests that call these
/// must run alone: their file name ends in "_restart_test.cpp", which makes them run serially.
void stopServer();
/// Starts the stopped server again on the same data, socket and port, waiting until it accepts
/// connections.
void startServer();
/// stopServer, then startServer.
void restartServer();

}  // namespace quillmoor::testing
