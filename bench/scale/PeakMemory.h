// The peak resident size of a process holding a loaded plan, over the same
// process holding an empty one, measured in a child process of its own so
// that nothing the benchmarks did before counts.
#pragma once

#include <string>

namespace scalebench {

// A text quoted for the shell, whatever it holds.
std::string ShellQuoted(const std::string& text);

// The peak resident size of this process so far (VmHWM), in KB; 0 when unknown.
long PeakResidentKb();

// Runs this program again as a child that creates an empty plan, notes its
// peak, opens the plan file and notes the peak again. The growth in KB; throws
// when the child fails.
double LoadedPlanGrowthKb(const std::string& planPath);

// The child's side: the argument that selects it, and its work (prints
// "<empty peak KB> <loaded peak KB>" and returns the exit code).
inline constexpr char kPeakChildArgument[] = "--peak-memory-child=";
int RunPeakChild(const std::string& planPath);

}  // namespace scalebench
