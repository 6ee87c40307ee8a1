// The peak resident size of a process holding a plan, over the same process
// holding an empty one, measured in a child process of its own so that
// nothing the benchmarks did before counts. The child either opens a plan
// file or builds a generated plan in memory (for plans the file cannot hold).
#pragma once

#include <functional>
#include <string>

namespace korvelt {
class PlanSession;
}

namespace scalebench {

// A text quoted for the shell, whatever it holds.
std::string ShellQuoted(const std::string& text);

// The peak resident size of this process so far (VmHWM), in KB; 0 when unknown.
long PeakResidentKb();

// Runs this program again as a child with the argument, which selects the
// child's work (below). The growth of its peak in KB; throws when the child
// fails.
double ChildPeakGrowthKb(const std::string& childArgument);

// The arguments that select a child: one that opens the plan file after them,
// one that builds the generated plan of the number of jobs after them.
inline constexpr char kPeakChildArgument[] = "--peak-memory-child=";
inline constexpr char kPeakBuiltChildArgument[] = "--peak-memory-built-child=";

inline double LoadedPlanGrowthKb(const std::string& planPath)
{
    return ChildPeakGrowthKb(kPeakChildArgument + planPath);
}
inline double BuiltPlanGrowthKb(long jobs) { return ChildPeakGrowthKb(kPeakBuiltChildArgument + std::to_string(jobs)); }

// The child's side: creates an empty plan and notes the peak, then lets `fill`
// open or build a plan in a second session and notes the peak again; prints
// "<empty peak KB> <filled peak KB>" and returns the exit code.
int RunPeakChild(const std::function<void(korvelt::PlanSession&)>& fill);

}  // namespace scalebench
