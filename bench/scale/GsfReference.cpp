#include "GsfReference.h"
#include "PeakMemory.h"

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace scalebench {

namespace {

double ChildrenSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The lines `gsf list` prints for the file, or throws.
std::vector<std::string> GsfListing(const std::string& file)
{
    FILE* p = ::popen(("gsf list " + file + " 2>/dev/null").c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run gsf");
    std::vector<std::string> lines;
    std::string line;
    int c;
    while ((c = std::fgetc(p)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (::pclose(p) != 0)
        throw std::runtime_error("gsf list failed (is libgsf-bin installed?)");
    return lines;
}

}  // namespace

double GsfCatSeconds(const std::string& planPath)
{
    const std::string file = ShellQuoted(planPath);
    const double t0 = ChildrenSeconds();
    // "f <size> <path>" for a stream, the size right-aligned; "d ..." for a storage.
    for (const std::string& entry : GsfListing(file)) {
        if (entry.rfind("f ", 0) != 0)
            continue;
        const size_t size = entry.find_first_not_of(' ', 1);
        const size_t gap = size == std::string::npos ? std::string::npos : entry.find(' ', size);
        if (gap == std::string::npos)
            continue;
        const std::string stream = entry.substr(gap + 1);
        FILE* p = ::popen(("gsf cat " + file + " " + ShellQuoted(stream) + " 2>/dev/null").c_str(), "r");
        if (!p)
            throw std::runtime_error("cannot run gsf");
        char sink[1 << 16];
        while (std::fread(sink, 1, sizeof sink, p) > 0) {
        }
        if (::pclose(p) != 0)
            throw std::runtime_error("gsf cat failed for " + stream);
    }
    return ChildrenSeconds() - t0;
}

}  // namespace scalebench
