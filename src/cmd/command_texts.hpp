// The descriptions of the root, add and load command records.
#pragma once

namespace quillmoor::cmd {

/// Short description of a subcommand, shown in the root's command list.
inline constexpr const char* subcommandShort = "A brief description of your command";

/// Long description of the root, shown at the top of its help screen.
inline constexpr const char* rootLong =
    "A longer description that spans multiple lines and likely contains\n"
    "examples and usage of using your application. For example:\n"
    "\n"
    "Use add to save a PostgreSQL server as a profile and load to pick a\n"
    "saved profile from a menu and open its dashboard. By default profiles\n"
    "are kept in ~/.quillmoor/hosts and the log in ~/.quillmoor/logs/log.";

/// Long description of add, shown at the top of its help screen.
inline constexpr const char* addLong =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "The form asks for the server's hostname, databaseName, username and\n"
    "password; Save or Quit closes it. A form with all four filled in is saved\n"
    "to ~/.quillmoor/hosts/<hostname> (by default), readable by you only.";

/// Long description of load, shown at the top of its help screen.
inline constexpr const char* loadLong =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "j/k or up/down move, l or enter loads, q or esc quits; the menu closes\n"
    "by itself after about a minute. The chosen server opens in the dashboard,\n"
    "or live with DASHBOARD=live or dashboard = \"live\" in the settings file.";

}  // namespace quillmoor::cmd
