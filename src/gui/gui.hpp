// The dashboard shell: takes the terminal over, builds its elements, records its panels.
#pragma once

#include "model/forms.hpp"
#include "model/screen.hpp"
#include "platform/dash/widgets.hpp"

namespace quillmoor::database {
class Database;
}

namespace quillmoor::gui {

/// Runs the dashboard on the handle: takes the controlling terminal over, builds the tab bar,
/// the screen model and the layout grid, records the panels, and gives the terminal back.
/// The handle is not used. Ends the process with a fatal-error line when the terminal cannot
/// be taken over.
void Gui(database::Database& db);

/// The same, for the profile the handle was made from. With the `dashboard` setting "live", the
/// dashboard stays open after recording its panels and runs the live view of the profile's
/// server until the user leaves; otherwise it is exactly Gui(db).
void Gui(database::Database& db, const model::HostDetails& profile);

/// Records one info entry {"query": identifier} per panel of the screen, in order. The grid is
/// where the panels would be placed; nothing is placed yet.
void loadModels(const platform::dash::Grid& grid, const model::Screen& screen);

}  // namespace quillmoor::gui
