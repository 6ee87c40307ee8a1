// The yardstick of load and save: libgsf's own tool reading every stream of
// the same plan file, one `gsf cat` per stream.
#pragma once

#include <string>

namespace scalebench {

// The CPU time (user and system) of the `gsf` processes that list the file's
// streams and write each of them out. Throws std::runtime_error when the tool
// is missing or fails.
double GsfCatSeconds(const std::string& planPath);

}  // namespace scalebench
