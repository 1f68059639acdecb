// The add form: its items, labels, widths, focus order, frame and colours.
#include "cmd/add.hpp"

#include <string>

#include "model/forms.hpp"

namespace quillmoor::cmd {

namespace form = platform::form;

namespace {

constexpr int fieldWidth = 63;

}  // namespace

form::Form buildAddForm(bool extended) {
    form::Form f;
    f.setFrame(true, "define database");
    f.addField({"hostname", fieldWidth, false, U'*', ""});
    f.addField({"databaseName", fieldWidth, false, U'*', ""});
    f.addField({"username", fieldWidth, false, U'*', ""});
    f.addField({"password", fieldWidth, true, U'*', ""});
    if (extended) {
        // The defaults stand in the fields, so what is saved unless changed is in plain view.
        const model::ConnectionOptions defaults;
        f.addField({"port", fieldWidth, false, U'*', std::to_string(defaults.Port)});
        f.addField({"sslmode", fieldWidth, false, U'*', defaults.SslMode});
    }
    // Either button only closes the form; the save step that follows decides what happens.
    auto closeForm = [](form::Form& closing) { closing.close(); };
    f.addButton({"Save", closeForm});
    f.addButton({"Quit", closeForm});
    f.setFocus(0);
    return f;
}

form::SessionOptions addFormOptions() {
    form::SessionOptions options;
    options.mouse = true;
    form::Theme& t = options.theme;
    t.background = {form::defaultColor, 8};
    t.border = {15, form::defaultColor};
    t.title = {11, form::defaultColor};
    t.label = {11, 8};
    t.field = {15, 12};
    t.button = {15, 12};
    t.focusedButton = {12, 15};
    return options;
}

}  // namespace quillmoor::cmd
