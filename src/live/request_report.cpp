// What the status line says when a cancel or terminate comes back.
#include "live/request_report.hpp"

namespace quillmoor::live {

namespace {

// Words the outcomes of cancel and terminate requests for the status line. outcomeSaid() words one
// outcome; MarkedOutcomes sorts those of a batch into done and failed, counts down, and gives one
// text when the last is in. Batches wait in a queue, and an outcome that comes with none waiting
// is worded on its own.
std::string whoOf(const BackendRequest& request) {
    return "pid " + std::to_string(request.pid) + " (" + request.user + ")";
}

// Puts "; " before each notice, so the result can follow other text directly and is empty when
// there are none.
std::string notices(const RequestOutcome& outcome) {
    // What the server added (a warning that the process is gone) is shown, made safe when the
    // status line is drawn, like every other text from outside.
    std::string out;
    for (const std::string& notice : outcome.notices) out += "; " + notice;
    return out;
}

// The separator goes in once there is text before it: "a" and "b" with ", " give "a, b".
std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : between) + part;
    return out;
}

}  // namespace

Said outcomeSaid(const BackendRequest& request, const platform::sys::Result<RequestOutcome>& outcome) {
    const std::string who = whoOf(request);
    if (!outcome) return Said{who + ": " + outcome.error(), true};
    const bool cancel = request.kind == BackendRequestKind::Cancel;
    const bool signalled = outcome.value().signalled;
    return Said{who +
                    (signalled ? (cancel ? ": query cancelled" : ": backend terminated")
                               : ": the session has gone; nothing was sent") +
                    notices(outcome.value()),
                !signalled};
}

void MarkedOutcomes::expect(const std::vector<BackendRequest>& requests) {
    // A batch of none would stay at the front and take the next outcome, and its unsigned count
    // would wrap below zero.
    if (requests.empty()) return;
    // The first request's kind words the whole batch, so a batch should hold one kind.
    answers_.push_back(Answer{requests.front().kind == BackendRequestKind::Cancel, requests.size(), {}, {}});
}

std::optional<Said> MarkedOutcomes::add(const BackendRequest& request,
                                        const platform::sys::Result<RequestOutcome>& outcome) {
    if (answers_.empty()) return outcomeSaid(request, outcome);
    Answer& answer = answers_.front();
    if (outcome && outcome.value().signalled)
        answer.done.push_back(whoOf(request) + notices(outcome.value()));
    else
        answer.failed.push_back(outcomeSaid(request, outcome).text);
    if (--answer.left > 0) return std::nullopt;
    // With 1 done and 2 failed this is 3, giving "terminated 1 of 3 backends"; with no failures
    // the "of" part is left out. The plural follows the total, not the number done.
    const std::size_t all = answer.done.size() + answer.failed.size();
    std::string text = std::string(answer.cancel ? "cancelled " : "terminated ");
    if (!answer.failed.empty()) text += std::to_string(answer.done.size()) + " of ";
    text += std::to_string(all) +
            (answer.cancel ? (all == 1 ? " query" : " queries") : (all == 1 ? " backend" : " backends"));
    if (answer.failed.empty()) {
        text += ": " + joined(answer.done, ", ");
    } else {
        text += "; " + joined(answer.failed, "; ");
        if (!answer.done.empty()) text += "; done: " + joined(answer.done, ", ");
    }
    Said said{std::move(text), !answer.failed.empty()};
    // Comes last, because `answer` refers to the element removed here.
    answers_.pop_front();
    return said;
}

}  // namespace quillmoor::live
