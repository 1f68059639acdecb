// Fuzz target for decoding a server's sample rows into a snapshot: whatever rows come back, the
// decoding gives a snapshot in the documented orders or an error text, and never asks for the
// disk figures unless told to.
//
// Input: byte 0 gives the sessions result's column count (low 5 bits) and whether the disk
// figures are wanted (bit 7); byte 1 the disk result's column count; then one type byte per
// column of both; then the sessions rows, a 0x1D, and the disk rows. Rows end at 0x1E, cells
// at 0x1F; a cell that is one 0x00 byte is NULL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/pg/result.hpp"

namespace {

namespace monitor = quillmoor::monitor;
namespace pg = quillmoor::platform::pg;
namespace sys = quillmoor::platform::sys;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr unsigned kTypes[] = {pg::int8Type, pg::int4Type, pg::int2Type, pg::textType};

struct Table {
    std::vector<pg::ColumnDef> columns;
    std::vector<std::vector<pg::Cell>> rows;
};

Table table(std::size_t columnCount, std::string_view& types, std::string_view body) {
    Table t;
    for (std::size_t c = 0; c < columnCount; ++c) {
        const unsigned char pick = types.empty() ? 3 : static_cast<unsigned char>(types[0]);
        if (!types.empty()) types.remove_prefix(1);
        t.columns.push_back({"c" + std::to_string(c), kTypes[pick % 4]});
    }
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('\x1e'), body.size());
        std::string_view row = body.substr(0, end);
        body.remove_prefix(std::min(end + 1, body.size()));
        std::vector<pg::Cell> cells;
        while (cells.size() < columnCount) {
            const std::size_t cut = std::min(row.find('\x1f'), row.size());
            const std::string_view cell = row.substr(0, cut);
            if (cell == std::string_view("\0", 1))
                cells.emplace_back(std::nullopt);
            else
                cells.emplace_back(std::string(cell));
            row.remove_prefix(std::min(cut + 1, row.size()));
        }
        t.rows.push_back(std::move(cells));
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 8192) return 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const bool withDisk = (data[0] & 0x80) != 0;
    const std::size_t sessionColumns = data[0] & 0x1F;
    const std::size_t diskColumns = data[1] & 0x1F;
    in.remove_prefix(2);
    std::string_view types = in.substr(0, std::min(in.size(), sessionColumns + diskColumns));
    in.remove_prefix(types.size());
    const std::size_t group = std::min(in.find('\x1d'), in.size());
    const Table sessions = table(sessionColumns, types, in.substr(0, group));
    const Table disk =
        table(diskColumns, types, group < in.size() ? in.substr(group + 1) : std::string_view());

    int asked = 0;
    const monitor::Exec exec = [&](std::string_view) {
        const Table& t = ++asked == 1 ? sessions : disk;
        return sys::Result<pg::QueryResult>::success(pg::makeResult(t.columns, t.rows));
    };
    const auto snapshot = monitor::takeSnapshot(exec, withDisk);
    check(asked >= 1 && asked <= (withDisk ? 2 : 1));
    if (!snapshot) {
        check(!snapshot.error().empty());
        return 0;
    }
    const monitor::Snapshot& s = snapshot.value();
    check(asked == (withDisk ? 2 : 1));
    check(s.databases.has_value() == withDisk && s.tables.has_value() == withDisk);
    for (std::size_t i = 1; i < s.users.size(); ++i) check(s.users[i - 1].total() >= s.users[i].total());
    for (std::size_t i = 1; i < s.backends.size(); ++i) {
        const auto& a = s.backends[i - 1].durationSeconds;
        const auto& b = s.backends[i].durationSeconds;
        check(a.has_value() || !b.has_value());  // those without a duration come last
        if (a && b) check(*a >= *b);
    }
    if (withDisk) {
        for (std::size_t i = 1; i < s.databases->size(); ++i)
            check((*s.databases)[i - 1].bytes >= (*s.databases)[i].bytes);
        for (std::size_t i = 1; i < s.tables->size(); ++i)
            check((*s.tables)[i - 1].totalBytes >= (*s.tables)[i].totalBytes);
        for (const auto& t : *s.tables) check(t.estimatedRows >= -1);
        for (const auto& d : *s.databases) check(d.sizeVisible || d.bytes == 0);
    }
    // Every row the sessions result held became a user or a backend, or was the server's row.
    check(s.users.size() + s.backends.size() < sessions.rows.size() + 1);
    return 0;
}
