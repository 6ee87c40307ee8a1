// Comparison with one relative tolerance and rounding with one rule on halves,
// shared by every part of the plan that holds quantities, costs and durations.
#pragma once

namespace common {

// |a - b| <= max(|a|, |b|) * 1e-8; two zeros are equal, zero and any other value are not.
bool IsNearlyEqual(double a, double b) noexcept;
// Rounds to n decimals (n <= 0: to a whole number); an exact half is dropped,
// so 2.5 gives 2 and -2.5 gives -2. The integer part and the scaled fraction
// must each fit a signed 64-bit integer.
double RoundTo(double x, int n) noexcept;
// The value a number cell that keeps `decimals` decimals (0 to 15) holds of
// v: the nearest at that scale, halves away from zero, or v itself where the
// scaled value is not finite. Any other count keeps v as it is.
double KeptAtDecimals(double v, int decimals) noexcept;
// The smallest integer not below x.
int RoundUpToInt(double x) noexcept;
// True when value equals one of the `count` int arguments that follow.
bool IsOneOf(int value, int count, ...) noexcept;

}  // namespace common
