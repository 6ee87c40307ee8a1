/*
 * Gives the command tests a private folder per test, two ways to run a command in it, and readers
 * for what the command left behind. Run calls the command line inside the test process, with the
 * standard streams and the working folder switched for that one call, while RunWith hands a quoted
 * command line to the shell and so starts a real process. Both leave their output in stdout.txt
 * and stderr.txt in the scratch folder and read them back into a RunResult, so a second run
 * overwrites the first one's files. ParseCsv then turns captured text into rows a test can look up
 * by job number.
 */
#include "Korvelt.h"

#include "Commands.h"

#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvelt::testing {

namespace {

// KORVELT_EXE wins over KV_BINARY_DIR; with neither set, the bare name leaves the shell to find
// the program on its PATH.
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
    // Nothing is special to the shell inside single quotes except the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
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
    // Empty fields are kept, so n separators give n + 1 fields: "a;;b" gives "a", "" and "b", and
    // an empty string gives one empty field.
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
    // There is a current test only while one runs, so a Scratch must be made inside a test or its
    // fixture, not as a global.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's names hold '/' (Suite/Test, Test/Case): one folder
    // per test, not a tree whose parents would stay behind.
    std::string name = "korvelt-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                       std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    m_dir = std::filesystem::temp_directory_path() / name;
    // Clears what an earlier process with the same ID may have left under this name.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

Scratch::~Scratch()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

namespace {

// Standard output and error go to files and the working folder changes for
// one command; all three are given back when it ends, however it ends.
class Redirection {
public:
    Redirection(const std::filesystem::path& dir, const std::filesystem::path& out, const std::filesystem::path& err)
        : m_cwd(std::filesystem::current_path())
    {
        // Text the test has already buffered must reach the real streams now, or it would end up
        // in the command's files.
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        m_err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        // A constructor that throws gets no destructor call, so whatever was already switched is
        // given back here.
        try {
            if (m_out < 0 || m_err < 0)
                throw std::runtime_error("cannot keep standard output and error");
            Onto(out, STDOUT_FILENO);
            Onto(err, STDERR_FILENO);
            std::filesystem::current_path(dir);
        } catch (...) {
            GiveBack();
            throw;
        }
    }
    ~Redirection() { GiveBack(); }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

private:
    static void Onto(const std::filesystem::path& file, int fd)
    {
        // O_TRUNC drops the previous command's output. The copy dup2 makes does not carry
        // O_CLOEXEC, so a program the command starts still inherits the redirected stream.
        const int opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (opened < 0 || ::dup2(opened, fd) < 0) {
            if (opened >= 0)
                ::close(opened);
            throw std::runtime_error("cannot write " + file.string());
        }
        ::close(opened);
    }
    void GiveBack()
    {
        // The command's buffered output has to be flushed while the descriptors still point at its
        // files.
        std::fflush(stdout);
        std::fflush(stderr);
        if (m_out >= 0) {
            ::dup2(m_out, STDOUT_FILENO);
            ::close(m_out);
        }
        if (m_err >= 0) {
            ::dup2(m_err, STDERR_FILENO);
            ::close(m_err);
        }
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }

    std::filesystem::path m_cwd;
    // -1 means no copy was made, and GiveBack then leaves that stream as it is.
    int m_out = -1;
    int m_err = -1;
};

}  // namespace

RunResult Scratch::Run(const std::vector<std::string>& args) const
{
    // argv points into these strings, so the vector must not change once the pointers are taken.
    std::vector<std::string> words{"korvelt"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The command starts as in a process of its own: no answers queued for
    // the scripted user, no message boxes logged from an earlier command, and
    // a message box without an answer told on standard error.
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(true);
    RunResult r;
    {
        // The inner scope ends the redirection, and with it flushes the output, before the files
        // are read.
        Redirection to(m_dir, m_dir / "stdout.txt", m_dir / "stderr.txt");
        r.code = RunCommandLineAndReturn(int(words.size()), argv.data());
    }
    r.out = ReadText(m_dir / "stdout.txt");
    r.err = ReadText(m_dir / "stderr.txt");
    return r;
}

RunResult Scratch::RunWithoutRegistry(const std::vector<std::string>& args) const
{
    return RunWith("env -u KORVELT_REGISTRY ", args);
}

RunResult Scratch::RunWith(const std::string& prefix, const std::vector<std::string>& args) const
{
    // The prefix goes in unquoted so the shell sees its words; "timeout 60 " gives cd '<dir>' &&
    // timeout 60 '<exe>' 'show' and so on. The output names are relative and land in the scratch
    // folder because cd comes first.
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
    // A line starting with '#' is a project line wherever it stands, the first other line is the
    // header, and the rest are jobs keyed by their first field. A row shorter than the header
    // simply lacks the last columns in its map.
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
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace korvelt::testing
