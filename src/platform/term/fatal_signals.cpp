// Giving held terminals back when a signal ends the process, from async-signal-safe code only.
#include "platform/term/fatal_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillmoor::platform::term {

namespace {

// Signals sent from outside whose default action ends the process.
constexpr int kFixedEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO,   SIGXCPU};
// Signals that what a thread does raises in it: a fault, a write to a pipe nobody reads, a
// file grown past its size limit, a forbidden system call, a trap. Blocking these is no use (a
// fault blocked is undefined), so they are never held back.
constexpr int kOwnActionSignals[] = {SIGABRT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                     SIGTRAP, SIGSYS,  SIGPIPE, SIGXFSZ};

constexpr std::size_t kMaxSignals = 64;

// A fixed list: the handler and the guards read it without allocating.
struct SignalList {
    std::array<int, kMaxSignals> values{};
    std::size_t count = 0;
    void add(int sig) {
        if (count < kMaxSignals) values[count++] = sig;
    }
    std::span<const int> span() const { return {values.data(), count}; }
};

// The real-time signals end the process by default too; their numbers are known only at run
// time (the C library keeps the lowest ones for itself).
SignalList makeEndingSignals() {
    SignalList list;
    for (int sig : kFixedEndingSignals) list.add(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.add(sig);
    return list;
}

// Made on first use, not at start-up: a screen may be taken over from another file's start-up
// code, before this file's would have run.
const SignalList& endingList() {
    static const SignalList list = makeEndingSignals();
    return list;
}

const SignalList& fatalList() {
    static const SignalList list = [] {
        SignalList all = endingList();
        for (int sig : kOwnActionSignals) all.add(sig);
        return all;
    }();
    return list;
}

// A slot goes Empty -> Filling (its owner writes the data) -> Armed (published) and back to
// Empty when its guard is released. The handler takes an Armed slot by moving it to Running,
// so a restorer runs at most once even when signals arrive on two threads at the same time;
// a Running slot is never reused, the process is ending.
enum SlotState : int { Empty, Filling, Armed, Running };

struct Slot {
    std::atomic<int> state{Empty};
    std::atomic<std::uint64_t> order{0};
    int outputFd = -1;
    int terminalFd = -1;
    termios mode{};
    std::size_t length = 0;
    char bytes[maxRestoreBytes] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

Slot slots[maxRestorers];
std::atomic<std::uint64_t> nextOrder{1};

void writeFully(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that has gone away takes nothing more
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void runRestorer(const Slot& slot) {
    if (slot.outputFd >= 0) writeFully(slot.outputFd, slot.bytes, slot.length);
    // TCSANOW: waiting for the output to drain could hang on a terminal held by flow control.
    if (slot.terminalFd >= 0) ::tcsetattr(slot.terminalFd, TCSANOW, &slot.mode);
}

// Newest first, so that a screen taken over inside another is given back before the outer one.
void runRestorersNewestFirst() {
    std::uint64_t below = UINT64_MAX;
    while (true) {
        int newest = -1;
        std::uint64_t newestOrder = 0;
        for (std::size_t i = 0; i < maxRestorers; ++i) {
            if (slots[i].state.load(std::memory_order_acquire) != Armed) continue;
            std::uint64_t order = slots[i].order.load(std::memory_order_relaxed);
            if (order < below && order > newestOrder) {
                newest = static_cast<int>(i);
                newestOrder = order;
            }
        }
        if (newest < 0) return;
        below = newestOrder;
        int expected = Armed;
        if (slots[newest].state.compare_exchange_strong(expected, Running, std::memory_order_acq_rel))
            runRestorer(slots[newest]);
    }
}

void onFatalSignal(int sig) {
    runRestorersNewestFirst();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, nullptr);
    // The signal stays blocked until the handler returns; then its default action ends the
    // process, and a crash signal that came from a fault faults again with that action.
    ::raise(sig);
}

void installHandlers(const SavedDispositions& saved) {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : fatalList().span()) sigaddset(&action.sa_mask, sig);
    for (int sig : fatalList().span())
        if (!saved.ignored(sig)) ::sigaction(sig, &action, nullptr);
}

}  // namespace

std::span<const int> fatalSignals() { return fatalList().span(); }

std::span<const int> endingSignals() { return endingList().span(); }

SavedDispositions::SavedDispositions(std::span<const int> signals) {
    for (int sig : signals) {
        if (count_ == capacity) break;
        if (::sigaction(sig, nullptr, &actions_[count_]) != 0) continue;
        signals_[count_++] = sig;
    }
}

SavedDispositions::~SavedDispositions() { putBack(); }

bool SavedDispositions::ignored(int sig) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (signals_[i] == sig)
            return !(actions_[i].sa_flags & SA_SIGINFO) && actions_[i].sa_handler == SIG_IGN;
    return false;
}

void SavedDispositions::putBack() {
    if (putBack_) return;
    putBack_ = true;
    for (std::size_t i = 0; i < count_; ++i) ::sigaction(signals_[i], &actions_[i], nullptr);
}

FatalSignalGuard::FatalSignalGuard() : saved_(fatalList().span()) {}

FatalSignalGuard::~FatalSignalGuard() { release(); }

sys::Result<std::monostate> FatalSignalGuard::arm(const Restorer& restorer) {
    using R = sys::Result<std::monostate>;
    if (released_ || slot_ >= 0) return R::failure("the terminal guard is armed already or released");
    if (restorer.bytes.size() > maxRestoreBytes)
        return R::failure("the terminal's restore sequence is too long");
    for (std::size_t i = 0; i < maxRestorers; ++i) {
        int expected = Empty;
        if (!slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) continue;
        Slot& slot = slots[i];
        slot.outputFd = restorer.outputFd;
        slot.terminalFd = restorer.terminalFd;
        slot.mode = restorer.mode;
        slot.length = restorer.bytes.size();
        if (slot.length > 0) std::memcpy(slot.bytes, restorer.bytes.data(), slot.length);
        slot.order.store(nextOrder.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        slot.state.store(Armed, std::memory_order_release);
        slot_ = static_cast<int>(i);
        installHandlers(saved_);
        return R::success({});
    }
    return R::failure("too many terminals held at once");
}

void FatalSignalGuard::release() {
    if (released_) return;
    released_ = true;
    if (slot_ >= 0) {
        int expected = Armed;
        // When a signal handler has taken the slot already, it stays with the handler.
        slots[slot_].state.compare_exchange_strong(expected, Empty, std::memory_order_acq_rel);
        slot_ = -1;
    }
    saved_.putBack();
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : endingList().span()) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace quillmoor::platform::term
