// The lock tree tab: every blocking chain as a tree, head blockers at the roots.
#pragma once

#include <cstdint>
#include <vector>

#include "live/screen/marks.hpp"
#include "monitor/lock_tree.hpp"
#include "monitor/locks.hpp"
#include "monitor/snapshot.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/table.hpp"

namespace quillmoor::live::screen {

/// One line of the tree with what is known of its session.
struct LockTreeLine {
    monitor::LockTreeRow row;
    const monitor::Backend* backend = nullptr;  ///< none when the sample has no row for the pid
    const monitor::LockInfo* awaits = nullptr;  ///< the lock it waits for, when the locks were read
};

/// The tree of `current`'s sessions; `locks` (the awaited locks, when read) name what each waits for.
std::vector<LockTreeLine> lockTreeLines(const monitor::Snapshot& current,
                                        const std::vector<monitor::LockInfo>* locks);

/// Draws the tree in `rect` with the selection of `view` (the table's rows are the lines), the
/// sessions of `marks` marked; says so when nobody waits.
void drawLockTree(platform::dash::Canvas& canvas, const platform::dash::Rect& rect,
                  const std::vector<LockTreeLine>& lines, platform::dash::TableView& view,
                  const platform::dash::Glyphs& glyphs, const std::vector<Mark>& marks = {});

}  // namespace quillmoor::live::screen
