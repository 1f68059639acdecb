// Running a form on the controlling terminal until it closes.
#pragma once

#include <variant>

#include "platform/form/model.hpp"
#include "platform/form/session.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::form {

/// Takes the terminal over, shows the form and feeds it keys, clicks and size changes until it
/// closes, then gives the terminal back before returning. An error comes back when the terminal
/// cannot be taken over or stops answering; the terminal is given back then too.
sys::Result<std::monostate> runForm(Form& form, const SessionOptions& options = {});

}  // namespace quillmoor::platform::form
