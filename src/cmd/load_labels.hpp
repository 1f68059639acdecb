// What the chooser shows for each profile when profiles are extended: the port beside the name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::cmd {

/// The name alone for the default port 5432, else "name:port"; a name holding a ":" (an IPv6
/// address) is put in brackets first, so "[::1]:6543" cannot be misread.
std::string chooserLabel(const std::string& name, int port);

/// One label per name, each profile in `directory` read as an extended profile (with `home` for
/// "~/"); a profile that cannot be read is shown by its name, and refused only once chosen.
std::vector<std::string> chooserLabels(const std::string& directory, const std::vector<std::string>& names,
                                       std::string_view home);

}  // namespace quillmoor::cmd
