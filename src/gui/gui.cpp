// The dashboard shell: takes the terminal over, builds its elements, records its panels.
#include "gui/gui.hpp"

#include "gui/tabs.hpp"
#include "logger/logger.hpp"
#include "platform/dash/terminal.hpp"
#include "platform/dash/theme.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::gui {

void loadModels(const platform::dash::Grid& /*grid*/, const model::Screen& screen) {
    for (const auto& query : screen.Queries)
        logger::Lgr(logger::Log{"info", {{"query", query}}, " query for session"});
}

void Gui(database::Database& /*db*/) {
    auto started = platform::dash::Terminal::start();
    if (!started.ok())
        platform::sys::fatalLine("failed to start the dashboard terminal toolkit: " + started.error());
    // The terminal object gives the terminal back when it goes, whichever way Gui is left.
    auto terminal = std::move(started.value());

    [[maybe_unused]] const auto tabs = dashboardTabs(platform::dash::defaultTheme());
    const auto screen = sessionScreen();
    platform::dash::Grid grid;
    grid.border = false;
    loadModels(grid, screen);

    terminal->shutdown();
}

}  // namespace quillmoor::gui
