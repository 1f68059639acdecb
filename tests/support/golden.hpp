// Golden files: expected output kept in a text file beside a test, rewritten only on request.
#pragma once

#include <optional>
#include <string>

namespace quillmoor::testing {

/// The environment variable that, set to 1, makes golden tests write what they got into their
/// golden files instead of comparing with them.
inline constexpr const char* kUpdateGoldensVariable = "QM_UPDATE_GOLDENS";

/// True when the goldens are being rewritten on purpose.
bool updatingGoldens();

/// The golden file's text, or nothing when it does not exist or cannot be read.
std::optional<std::string> readGolden(const std::string& path);

/// Writes `text` as the golden file at `path` (its directory must exist); false on failure.
bool writeGolden(const std::string& path, const std::string& text);

}  // namespace quillmoor::testing
