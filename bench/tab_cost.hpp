// What each tab of the live view costs the server per refresh, beside the floor every reading of
// the sessions pays.
#pragma once

#include <string>

namespace quillmoor::bench {

/// Where to watch from and how long.
struct TabCostOptions {
    std::string host;      ///< the profile's host: a socket directory or an address
    std::string database;  ///< the profile's database
    std::string user;      ///< the watching role (its statements alone are counted)
    std::string password;
    std::string statsConninfo;  ///< a role that may reset and read pg_stat_statements
    int refreshes = 100;        ///< measured refreshes per tab
    int intervalMs = 20;        ///< pause between refreshes
};

/// Samples the server through the live view's own sampler, one tab after another, and prints for
/// each tab the statements per refresh and their server time (planning and execution, from
/// pg_stat_statements with track_planning on), then the floor (one bare read of
/// pg_stat_get_activity(NULL), interleaved with the sessions tab's refreshes) and the ratio of
/// the sessions statement to it. Returns the process status.
int runTabCosts(const TabCostOptions& options);

}  // namespace quillmoor::bench
