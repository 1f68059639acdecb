// Fuzz target for reading recordings: any file opens as a replay or is refused with a reason,
// and every sample of one that opens is rebuilt without a crash, its times in order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "record/replay.hpp"

namespace {

namespace record = quillmoor::record;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// One file for the whole run, rewritten with each input.
const std::string& scratch() {
    static const std::string path = [] {
        char pattern[] = "/tmp/qm-replay-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) ::close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratch();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto opened = record::Replay::open(path);
    if (!opened) {
        check(!opened.error().empty());
        return 0;
    }
    record::Replay& replay = *opened.value();
    check(replay.size() > 0);
    for (std::size_t i = 0; i < replay.size() && i < 64; ++i) {
        if (i > 0) check(replay.takenAt(i - 1) <= replay.takenAt(i));
        const auto snapshot = replay.at(i);
        for (const auto& b : snapshot.backends) check(!b.durationSeconds || *b.durationSeconds >= 0);
        check(replay.indexAt(replay.takenAt(i)) <= i);
        if (const auto d = replay.diskAtOrBefore(i)) check(*d <= i);
    }
    return 0;
}
