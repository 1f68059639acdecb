// The activity-log lines of one live-view run: a handful per run, never one per refresh.
#include "live/log.hpp"

#include <utility>

namespace quillmoor::live {

// Turns the events of a live view into log entries and hands them straight to the sink. failed()
// and sampled() share the flag down_: the one sets it, the other clears it, and each records an
// entry only when it changes the flag, so a row of failed retries leaves one line. The other
// methods record on every call.
LiveLog::LiveLog(std::string host, Sink sink) : host_(std::move(host)), sink_(std::move(sink)) {}

void LiveLog::opened(const std::string& database, const std::string& user) {
    sink_(logger::Log{"info", {{"host", host_}, {"database", database}, {"user", user}}, "live view opened"});
}

void LiveLog::sampled() {
    if (!down_) return;
    down_ = false;
    sink_(logger::Log{"info", {{"host", host_}}, "live view connection regained"});
}

void LiveLog::failed(const std::string& maskedError) {
    if (down_) return;
    down_ = true;
    sink_(logger::Log{"warn", {{"host", host_}, {"error", maskedError}}, "live view connection lost"});
}

void LiveLog::backendRequest(const BackendRequest& request, const std::optional<bool>& signalled,
                             const std::string& maskedError) {
    const bool cancel = request.kind == BackendRequestKind::Cancel;
    logger::Fields fields{{"host", host_}, {"pid", request.pid}, {"user", request.user}};
    std::string type = "info";
    // Asks whether there is an answer at all, not what it is: an empty optional means refused, a
    // contained false means gone.
    if (!signalled) {
        fields["outcome"] = std::string("refused");
        fields["error"] = maskedError;
        type = "warn";
    } else {
        fields["outcome"] = std::string(*signalled ? "done" : "gone");
    }
    // The text depends on the kind of request alone; the outcome field tells how it ended.
    sink_(logger::Log{type, std::move(fields),
                      cancel ? "live view cancelled a query" : "live view terminated a backend"});
}

void LiveLog::closed(std::int64_t seconds) {
    sink_(logger::Log{"info", {{"host", host_}, {"seconds", seconds}}, "live view closed"});
}

}  // namespace quillmoor::live
