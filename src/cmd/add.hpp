// The add command's action: the full-screen form and the save step.
#pragma once

#include <cstddef>
#include <string>

#include "platform/form/model.hpp"
#include "platform/form/session.hpp"

namespace quillmoor::cmd {

/// What the save step reads from the closed form: the texts of its items, in item order
/// (hostname, databaseName, username, password, and with extended profiles port and sslmode).
class ClosedForm {
public:
    virtual ~ClosedForm() = default;
    virtual std::string itemText(std::size_t index) const = 0;
};

/// The add form, built with empty fields and the focus on "hostname". Both buttons close it.
/// An extended form also asks for the port and the TLS mode, their defaults filled in.
platform::form::Form buildAddForm(bool extended = false);

/// The frame and colours of the add form.
platform::form::SessionOptions addFormOptions();

/// Builds and runs the add form, then hands the closed form to the save step. When the form
/// cannot start, its error goes to standard error as one line and the process ends with status 2.
void loadForm();

/// The save step: checks the four texts, then writes the profile file and returns, or records
/// the refusal, reports it and ends the process. With extended profiles (the `profiles`
/// setting) the password may be empty, the port and TLS mode are checked too (empty means the
/// default), and the file gets the keys that differ from the defaults.
void configWriter(const ClosedForm& form);

}  // namespace quillmoor::cmd
