// The host chooser: the countdown menu over the saved profile names.
#pragma once

namespace quillmoor::cmd {

/// Computes the chooser's colour values (`term`, `subtle`, `dot`) from the terminal and the
/// environment; called once at start-up, before the command line is read.
void setupChooserStyles();

}  // namespace quillmoor::cmd
