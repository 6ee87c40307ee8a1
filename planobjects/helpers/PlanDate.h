// Plan dates live in common/PlanDate.h; this header keeps their names in
// this namespace for the code that still includes it from here.
#pragma once

#include "common/PlanDate.h"

namespace osgard {

using common::kDaysPerCycle;
using common::kMinutesPerDay;
using common::SPlanDate;

using common::DateAddDay;
using common::DateAddDays;
using common::DateAddMinute;
using common::DateAddQuarter;
using common::DateAddYear;
using common::DateDayOfWeek;
using common::DateDaysInMonth;
using common::DateDiffDays;
using common::DateDiffMinutes;
using common::DateFromMinutes;
using common::DateFromSystemTime;
using common::DateGreater;
using common::DateGreaterOrEqual;
using common::DateInit;
using common::DateLess;
using common::DateLessOrEqual;
using common::DateMake;
using common::DateMakeDay;
using common::DateNotEqual;
using common::DateOrderKey;
using common::DateSet;
using common::DateSetDayFromSystemTime;
using common::DateSetFromSystemTime;
using common::DateSetTimeOfDay;
using common::DateSetYearMonth;
using common::DateToMinutes;
using common::DateToSystemTime;
using common::DaysInMonth;
using common::DurationToMinutes;
using common::EarliestPlanDate;
using common::LatestPlanDate;
using common::MakePlanDateArray;
using common::SetPlanDateAt;
using common::SystemTimeIsSet;

}  // namespace osgard
