// The host chooser: the countdown menu over the saved profile names.
#include "cmd/chooser.hpp"

namespace quillmoor::cmd {

void setupChooserStyles() {}

}  // namespace quillmoor::cmd
