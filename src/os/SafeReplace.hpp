#pragma once
// Writing a whole file so that a failure never leaves the user with neither the old nor the new one.

#include <string>
#include <string_view>

namespace MivoOs {

// Makes the file at `path` hold exactly `bytes`: they are written to a temporary file in the same
// folder, which replaces the target only once every byte is written. On failure the old file (if
// any) is untouched, no temporary file is left, and `why` (when given) says what failed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* why = nullptr);

} // namespace MivoOs
