// The yardstick of load and save: libgsf, in this process, reading every
// stream of the same plan file.
#pragma once

#include <string>

namespace scalebench {

// The CPU time of this thread while libgsf opens the file and reads every
// stream of it whole. Throws std::runtime_error when the file does not open
// as a compound file or a stream cannot be read.
double GsfReadSeconds(const std::string& planPath);

}  // namespace scalebench
