// The screen model of the dashboard's panels.
#include "gui/tabs.hpp"

namespace quillmoor::gui {

model::Screen sessionScreen() {
    model::Screen screen;
    screen.Count = 4;
    screen.Queries = {"sessions.Limit", "sessions.Query", "sessions.Current", "sessions.identification"};
    return screen;
}

}  // namespace quillmoor::gui
