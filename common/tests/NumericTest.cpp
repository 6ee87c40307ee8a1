/*
 * Checks small numeric helpers with tables of values at the edges of their rules: nearly equal
 * numbers, rounding to places, rounding up, and membership in a list of arguments.
 */
#include "common/Numeric.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Numeric, IsNearlyEqual)
{
    // The tolerance is relative: 5 in 1e9 passes, 2e-8 in 1 does not. Nothing but zero is near
    // zero, so 1e-300 fails.
    struct Case {
        double a, b;
        bool equal;
    } cases[] = {
        {1e9, 1e9 + 5, true},  {1, 1 + 2e-8, false}, {0, 1e-300, false}, {-3, -3, true},
        {0, 0, true},          {100, 100 + 9e-7, true}, {1000.000001, 1000.000002, true},
        {1.234568, 1.2345681, false}, {-1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNearlyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Numeric, RoundToDropsAnExactHalf)
{
    // An exact half goes toward zero: 0.125 becomes 0.12 and -7.25 becomes -7.2. Places below zero
    // count as none, so 5.5 gives 5.
    struct Case {
        double x;
        int n;
        double expected;
    } cases[] = {
        {0.125, 2, 0.12},       {1.005, 2, 1.0},     {-7.25, 1, -7.2},    {7.26, 1, 7.3},
        {123.456, 0, 123.0},    {5.5, -1, 5.0},      {2.5, 0, 2.0},       {-2.5, 0, -2.0},
        {2.51, 0, 3.0},         {1.23456789, 6, 1.234568}, {1.2345681, 6, 1.234568},
        {-0.0000004, 6, 0.0},   {1e15 + 0.75, 0, 1e15 + 1}, {0.123456789, 12, 0.123456789},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.x, c.n), c.expected) << c.x << " to " << c.n;
}

TEST(Numeric, RoundUpToInt)
{
    // Up means toward positive infinity, so -2.7 gives -2.
    struct Case {
        double x;
        int expected;
    } cases[] = {{2.3, 3}, {2.5, 3}, {2.7, 3}, {-2.3, -2}, {-2.7, -2}, {4, 4}, {-4, -4}, {0, 0}, {0.0001, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundUpToInt(c.x), c.expected) << c.x;
}

TEST(Numeric, IsOneOf)
{
    // The second argument is the number of values after it; with 0 nothing matches.
    EXPECT_TRUE(IsOneOf(3, 4, 1, 2, 3, 4));
    EXPECT_FALSE(IsOneOf(5, 4, 1, 2, 3, 4));
    EXPECT_FALSE(IsOneOf(3, 0));
    EXPECT_TRUE(IsOneOf(-1, 1, -1));
}
