/*
 * Runs a program text under python3 through the shell, exchanging bytes through files that share
 * one unique base name. The output is read back before the files are removed, and only then is the
 * exit status judged.
 */
#include "Python.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dbfilters::test {

namespace {

// A fresh name for the run's files (the empty file of that name is removed with them).
std::string TempBase()
{
    // mkstemp replaces the X's in place and creates the file, which reserves the base name.
    char path[] = "/tmp/zembra-test-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    return path;
}

}  // namespace

std::string RunPython(std::string_view program, std::string_view input)
{
    std::string base = TempBase();
    std::string script = base + ".py", in = base + ".in", out = base + ".out";
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the shell starts.
    std::ofstream(script, std::ios::binary) << program;
    std::ofstream(in, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
    std::string command = "/usr/bin/python3 " + script + " < " + in + " > " + out;
    int status = std::system(command.c_str());
    std::ifstream result(out, std::ios::binary);
    std::string output((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    // Removal precedes the status check, so a failing program leaves no files behind.
    for (const std::string& path : {script, in, out, base})
        std::remove(path.c_str());
    if (status != 0)
        throw std::runtime_error("python3 failed: " + std::string(program));
    return output;
}

}  // namespace dbfilters::test
