/*
 * Finds the converter beside the running executable, starts it as a child process and blocks until
 * it ends. RunConverter joins GetConverterPath to RunProgram, and ConverterArguments builds the
 * switches that callers pass in.
 */
#include "exchange/Converter.h"

#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace osgard {

std::string GetConverterPath()
{
    std::vector<char> buffer(4096);
    // readlink adds no terminating null, so the text is built from the returned length; on failure
    // the folder becomes ".".
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string exe = n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
    const size_t slash = exe.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    return folder + "/" + kConverterName;
}

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // Copies, because argv needs writable pointers; they must outlive the spawn call.
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns its error number directly instead of setting errno.
    if (failed) {
        char text[160];
        std::snprintf(text, sizeof text, "Невозможно запустить %s. Код ошибки %d.", kConverterName, failed);
        MessageBoxW(GetActiveWindow(), kv::FromUtf8(text).c_str(), u"Ошибка", MB_OK | MB_ICONERROR);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then resumed.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool RunConverter(const std::vector<std::string>& arguments)
{
    return RunProgram(GetConverterPath(), arguments);
}

std::vector<std::string> ConverterArguments(bool exporting, const std::string& xmlPath, const std::string& arpPath)
{
    return {exporting ? "/D1" : "/D0", "/S" + xmlPath, "/A" + arpPath};
}

}  // namespace osgard
