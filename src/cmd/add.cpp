// The add command's action: the full-screen form and the save step.
#include "cmd/add.hpp"

#include <unistd.h>

#include "logger/logger.hpp"
#include "model/forms.hpp"
#include "platform/form/run.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "profile/profile.hpp"
#include "profile/setting.hpp"

namespace quillmoor::cmd {

namespace sys = platform::sys;

namespace {

// The order matches the addField calls in buildAddForm, because itemText looks a field up by its
// position. itemCount comes to 4, the number of basic items, and sizes the array of texts in
// configWriter.
enum Item : std::size_t { hostnameItem, databaseNameItem, usernameItem, passwordItem, itemCount };
// These positions, 4 and 5, exist only in a form built as extended, so they may be read only when
// extended profiles are wanted.
enum ExtendedItem : std::size_t { portItem = itemCount, sslModeItem };

// The save step reads the live form only after the event loop has ended.
class FormTexts : public ClosedForm {
public:
    explicit FormTexts(const platform::form::Form& f) : form_(f) {}
    std::string itemText(std::size_t index) const override { return form_.fieldText(index); }

private:
    const platform::form::Form& form_;
};

// The log entry goes out before the message line, and the process ends last. Since control does
// not come back, callers can use the checked value straight after the call without an else branch.
[[noreturn]] void refuse(logger::Log entry, std::string_view message, int status) {
    logger::Lgr(entry);
    sys::messageLine(message);
    sys::exitProcess(status);
}

// The port and TLS mode typed into an extended form; a refusal ends the process.
model::ConnectionOptions connectionChoices(const ClosedForm& form) {
    model::ConnectionOptions options;
    const std::string port = form.itemText(portItem);
    // An empty port keeps the default that ConnectionOptions starts with; text such as 0 or 54x
    // gives no number and is refused.
    if (!port.empty()) {
        const auto number = profile::portFromText(port);
        if (!number)
            refuse({"warn", {{"add config", std::string("port")}, {"port", port}}, profile::portRule},
                   std::string(profile::portRule) + ". unable to save config, please retry.", 1);
        options.Port = *number;
    }
    const std::string mode = form.itemText(sslModeItem);
    if (!mode.empty()) {
        if (!profile::isSslMode(mode))
            refuse({"warn", {{"add config", std::string("sslmode")}, {"sslmode", mode}},
                    profile::sslModeRule},
                   std::string(profile::sslModeRule) + ". unable to save config, please retry.", 1);
        options.SslMode = mode;
    }
    return options;
}

}  // namespace

void loadForm() {
    platform::form::Form f = buildAddForm(profile::extendedProfilesWanted());
    auto ran = platform::form::runForm(f, addFormOptions());
    if (!ran) {
        sys::writeAll(STDERR_FILENO, ran.error() + "\n");
        sys::exitProcess(2);
    }
    // FormTexts holds only a reference, so f has to outlive this call; the temporary itself lasts
    // until configWriter returns.
    configWriter(FormTexts(f));
}

void configWriter(const ClosedForm& form) {
    const std::string directory = platform::settings::global().get("hostsDirectory");

    const bool extended = profile::extendedProfilesWanted();
    std::string texts[itemCount];
    for (std::size_t i = 0; i < itemCount; ++i) texts[i] = form.itemText(i);
    // The first blank text ends the process, so several blanks still give one entry. Unlike the
    // other refusals this one exits with status 0; closing an untouched form ends here, as
    // hostname starts empty.
    for (std::size_t i = 0; i < itemCount; ++i) {
        // An extended profile may leave the password to the client's password file.
        if (texts[i].empty() && !(extended && i == passwordItem))
            refuse({"warn", {{"add config", std::string("empty form")}}, "zero length input value not allowed"},
                   "blank value provided. unable to save config, please retry.", 0);
    }

    std::optional<model::ConnectionOptions> options;
    if (extended) options = connectionChoices(form);

    const std::string& hostname = texts[hostnameItem];
    // This has to come before the path is built: a name such as a/b or .. would lead to something
    // other than a plain entry of the hosts directory.
    if (!profile::isPlainFileName(hostname))
        refuse({"warn", {{"invalid file name", hostname}}, "host name cannot be used as a file name"},
               "hostname cannot be used as a file name. unable to save config, please retry.", 1);

    const std::string path = profile::profilePath(directory, hostname);
    if (!profile::isPathFree(path))
        refuse({"warn", {{"duplicate file", hostname}}, "duplicate configuration file names not allowed"},
               "duplicate hostname used. unable to save config, please retry.", 1);

    model::HostDetails details;
    details.Secret = texts[passwordItem];
    details.Hostname = hostname;
    details.DatabaseName = texts[databaseNameItem];
    details.Username = texts[usernameItem];
    details.Options = options;
    profile::CreateResult created = profile::createProfileFile(path, details);
    // Only Created reaches the log entry below; both failures end the process in fatalLine, which
    // is why their cases need no break.
    switch (created.outcome) {
        case profile::CreateOutcome::Created: break;
        case profile::CreateOutcome::CannotCreate: sys::fatalLine("unable to create file: " + path);
        case profile::CreateOutcome::WriteFailed: sys::fatalLine(created.error);
    }

    logger::Lgr({"info", {{"file", hostname}}, "created"});
}

}  // namespace quillmoor::cmd
