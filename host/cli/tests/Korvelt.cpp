#include "Korvelt.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvelt::testing {

namespace {

std::string Exe()
{
    if (const char* exe = std::getenv("KORVELT_EXE"))
        return exe;
    if (const char* bin = std::getenv("KV_BINARY_DIR"))
        return std::string(bin) + "/bin/korvelt";
    return "korvelt";
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

Scratch::Scratch()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's names hold '/' (Suite/Test, Test/Case): one folder
    // per test, not a tree whose parents would stay behind.
    std::string name = "korvelt-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                       std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    m_dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

Scratch::~Scratch()
{
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

RunResult Scratch::Run(const std::vector<std::string>& args) const { return RunWith("", args); }

RunResult Scratch::RunWithoutRegistry(const std::vector<std::string>& args) const
{
    return RunWith("env -u KORVELT_REGISTRY ", args);
}

RunResult Scratch::RunWith(const std::string& prefix, const std::vector<std::string>& args) const
{
    std::string cmd = "cd " + Quote(m_dir.string()) + " && " + prefix + Quote(Exe());
    for (const auto& a : args)
        cmd += " " + Quote(a);
    cmd += " > stdout.txt 2> stderr.txt";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(m_dir / "stdout.txt");
    r.err = ReadText(m_dir / "stderr.txt");
    return r;
}

CsvSchedule ParseCsv(const std::string& text)
{
    CsvSchedule s;
    std::vector<std::string> header;
    for (const auto& line : Split(text, '\n')) {
        if (line.empty())
            continue;
        const auto fields = Split(line, ';');
        if (line[0] == '#') {
            s.project[fields[0].substr(1)] = fields.size() > 1 ? fields[1] : "";
        } else if (header.empty()) {
            header = fields;
        } else {
            auto& row = s.jobs[fields[0]];
            for (size_t i = 0; i < header.size() && i < fields.size(); ++i)
                row[header[i]] = fields[i];
            s.numbers.push_back(fields[0]);
        }
    }
    return s;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace korvelt::testing
