// Writing an export's file so that a failing or cancelled export never costs
// the user the file that stood there: the new text goes to a fresh file in
// the same folder and is renamed over the target only once it is complete.
#pragma once

#include <string>

namespace osgard {

// Whether the file at `path` (UTF-8) may be written: its folder must let us
// create a file, and an existing file must be a writable regular file.
bool CanReplaceFile(const std::string& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`.
// False when any step fails; the target is then as it was and the new file
// is gone.
bool ReplaceFileWith(const std::string& path, const std::string& bytes);

}  // namespace osgard
