// The dashboard shell: takes the terminal over, builds its elements, records its panels.
#include "gui/gui.hpp"

#include "database/database.hpp"
#include "database/link.hpp"

#include "live/loop.hpp"
#include "live/recording.hpp"
#include "live/setting.hpp"
#include "live/source.hpp"
#include "gui/tabs.hpp"
#include "live/screen/tab_bar.hpp"
#include "logger/logger.hpp"
#include "platform/dash/terminal.hpp"
#include "platform/dash/theme.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::gui {

void loadModels(const platform::dash::Grid& /*grid*/, const model::Screen& screen) {
    for (const auto& query : screen.Queries)
        logger::Lgr(logger::Log{"info", {{"query", query}}, " query for session"});
}

void Gui(database::Database& db) { Gui(db, model::HostDetails{}); }

void Gui(database::Database& db, const model::HostDetails& profile) {
    auto started = platform::dash::Terminal::start();
    if (!started.ok())
        platform::sys::fatalLine("failed to start the dashboard terminal toolkit: " + started.error());
    // The terminal object gives the terminal back when it goes, whichever way Gui is left.
    auto terminal = std::move(started.value());

    [[maybe_unused]] const auto tabs = live::screen::dashboardTabs(platform::dash::defaultTheme());
    const auto screen = sessionScreen();
    platform::dash::Grid grid;
    grid.border = false;
    loadModels(grid, screen);

    if (live::liveDashboardWanted()) {
        auto replay = live::openReplay();
        if (!replay) {
            terminal->shutdown();
            platform::sys::fatalLine("the recording could not be opened: " + replay.error());
        }
        if (replay.value()) {
            // A recording names the server it was made of; the database is not asked anything.
            const auto& of = replay.value()->target();
            const live::LiveTarget recorded{of.host, of.database, of.user, {}};
            const auto ended = live::runLiveView(recorded, nullptr, nullptr, nullptr, replay.value().get());
            terminal->shutdown();
            if (!ended) platform::sys::fatalLine("the live view could not start: " + ended.error());
            if (ended.value() == live::LiveEnding::TerminalGone) platform::sys::exitProcess(1);
            return;
        }
        live::LiveTarget target{profile.Hostname, profile.DatabaseName, profile.Username, {}};
        if (profile.Options)
            target.link = [&db, &profile] { return database::linkText(profile, db.conn().lastLink()); };
        const live::Recording recording = live::startRecording(target);
        auto sample = live::recordedSampler(live::poolSampler(db, profile.Hostname), recording.slot);
        const auto ended = live::runLiveView(target, std::move(sample), live::poolRequests(db), &recording);
        terminal->shutdown();
        if (!ended) platform::sys::fatalLine("the live view could not start: " + ended.error());
        // Like the chooser, a terminal that went away ends the process with status 1.
        if (ended.value() == live::LiveEnding::TerminalGone) platform::sys::exitProcess(1);
        return;
    }

    terminal->shutdown();
}

}  // namespace quillmoor::gui
