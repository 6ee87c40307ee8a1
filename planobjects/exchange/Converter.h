// The outside program Ravixconverter, which turns the exchange XML into the
// packed ".arp" form and back. It is run only from the folder of the
// process's main executable, by its full path, with each switch and its path
// one argument (no shell, no search of PATH).
#pragma once

#include <string>
#include <vector>

namespace osgard {

inline constexpr const char* kConverterName = "Ravixconverter.exe";

// "<folder of the main executable>/Ravixconverter.exe".
std::string GetConverterPath();

// Runs the program with the arguments and waits for it to end. When it
// cannot be started the user is told "Невозможно запустить
// Ravixconverter.exe. Код ошибки N." with the system's error number; false
// then. The exit code is not judged: the caller checks the output file.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments);
bool RunConverter(const std::vector<std::string>& arguments);

// The converter's arguments: "/D0" (import) or "/D1" (export), "/S" with the
// exchange XML file, "/A" with the ".arp" file.
std::vector<std::string> ConverterArguments(bool exporting, const std::string& xmlPath, const std::string& arpPath);

}  // namespace osgard
