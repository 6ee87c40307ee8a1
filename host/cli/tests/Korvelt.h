// Runs korvelt's commands in a scratch folder and reads its schedule.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvelt::testing {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// A folder of its own per test, removed afterwards.
class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs one command in this process, as the program's main runs it: in the
    // scratch folder, its standard output and error captured.
    RunResult Run(const std::vector<std::string>& args) const;

    // The korvelt program in a process of its own, for what only a process
    // shows: the environment it starts with, a bound on its time, the exit
    // code a shell sees.
    RunResult RunProgram(const std::vector<std::string>& args) const { return RunWith("", args); }
    // As RunProgram, without KORVELT_REGISTRY in the environment.
    RunResult RunWithoutRegistry(const std::vector<std::string>& args) const;
    // As RunProgram, with a shell prefix before the program ("env X=1 ", "timeout 60 ").
    RunResult RunWith(const std::string& prefix, const std::vector<std::string>& args) const;

private:
    std::filesystem::path m_dir;
};

// The rows of `show --csv` by job number, each a map from column to value,
// and the project lines ("#ProjectFinish") under their names.
struct CsvSchedule {
    std::vector<std::string> numbers;
    std::map<std::string, std::map<std::string, std::string>> jobs;
    std::map<std::string, std::string> project;
};
CsvSchedule ParseCsv(const std::string& text);

std::vector<uint8_t> FileBytes(const std::string& path);

}  // namespace korvelt::testing
