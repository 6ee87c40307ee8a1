/*
 * Compares and rounds doubles, and tests an int against a list. RoundTo drops an exact half and
 * RoundUpToInt builds on it, while KeptAtDecimals takes halves away from zero, so the two
 * roundings are not interchangeable.
 */
#include "common/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>

namespace common {

bool IsNearlyEqual(double a, double b) noexcept
{
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 1e-8;
}

double RoundTo(double x, int n) noexcept
{
    const double s = x < 0 ? -1.0 : 1.0;
    const double y = s * x;
    double f = 1.0;
    while (n >= 8) {
        f *= 100000000.0;
        n -= 8;
    }
    while (n > 0) {
        f *= 10.0;
        --n;
    }
    // The integer part is split off before scaling so that large values keep
    // their integer digits exactly.
    const int64_t i = int64_t(y);
    const double r = (y - double(i)) * f;
    int64_t k = int64_t(r);
    // For 1.75 at one decimal, i is 1, r is 7.5 and k is 7; the remainder is not above 0.5, so the
    // result is 1.7.
    if (r - double(k) > 0.5)
        ++k;
    return s * (double(i) + double(k) / f);
}

double KeptAtDecimals(double v, int decimals) noexcept
{
    // Ten to the powers a cell keeps, exact.
    static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals < 0 || decimals > 15)
        return v;
    const double f = kScale[decimals];
    const double r = std::round(v * f) / f;
    return std::isfinite(r) ? r : v;
}

int RoundUpToInt(double x) noexcept
{
    double a = RoundTo(x, 0);
    // 2.3 rounds to 2, which is below x, and becomes 3; 2.7 already rounds to 3 and stays.
    if (x - a > 0)
        a += 1;
    return int(a);
}

bool IsOneOf(int value, int count, ...) noexcept
{
    va_list args;
    va_start(args, count);
    bool found = false;
    // Takes one int per step, so count must not exceed the number of int arguments passed.
    for (int i = 0; i < count; ++i)
        if (va_arg(args, int) == value)
            found = true;
    va_end(args);
    return found;
}

}  // namespace common
