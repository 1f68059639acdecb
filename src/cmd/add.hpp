// The add command's action: the full-screen form and the save step.
#pragma once

namespace quillmoor::cmd {

/// Builds and runs the add form, then hands the closed form to the save step.
void loadForm();

}  // namespace quillmoor::cmd
