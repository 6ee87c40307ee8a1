// Runs Debian's Python on bytes: an independent zlib and code-page reader for
// the tests.
#pragma once

#include <string>
#include <string_view>

namespace dbfilters::test {

// Runs `program` with /usr/bin/python3, its standard input read from `input`, and answers its standard output.
// Throws when the program fails.
std::string RunPython(std::string_view program, std::string_view input = {});

}  // namespace dbfilters::test
