// The add command's action: the full-screen form and the save step.
#include "cmd/add.hpp"

namespace quillmoor::cmd {

void loadForm() {}

}  // namespace quillmoor::cmd
