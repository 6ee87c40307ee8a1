#include "PeakMemory.h"

#include "PlanSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace scalebench {

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double ChildPeakGrowthKb(const std::string& childArgument)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program to run it again");
    self[length] = 0;
    const std::string command = ShellQuoted(self) + " " + ShellQuoted(childArgument);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child)
        throw std::runtime_error("cannot start the measuring child");
    // The plan's objects write trace lines on standard output too, until the
    // child ends: the figures are the line that starts with the marker, and
    // the rest is read to the end so that the child is never cut off mid-write.
    long empty = 0, loaded = 0;
    int read = 0;
    char line[512];
    while (std::fgets(line, sizeof line, child)) {
        if (read != 2)
            read = std::sscanf(line, "peak-kb %ld %ld", &empty, &loaded);
    }
    if (::pclose(child) != 0 || read != 2)
        throw std::runtime_error("the measuring child failed");
    return double(loaded - empty);
}

int RunPeakChild(const std::function<void(korvelt::PlanSession&)>& fill)
{
    try {
        korvelt::PlanSession empty;
        SYSTEMTIME start{};
        start.wYear = 2027;
        start.wMonth = 3;
        start.wDay = 1;
        start.wDayOfWeek = 1;
        empty.CreateNew(start);
        const long emptyKb = PeakResidentKb();
        korvelt::PlanSession plan;
        fill(plan);
        std::printf("peak-kb %ld %ld\n", emptyKb, PeakResidentKb());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace scalebench
