// The texts the job processor writes into day and number cells.
#pragma once

#include <kvcom/ptr.h>

#include <string>

namespace osgard::jobproc {

// "%d дн"
std::u16string DaysText(int days);
// The same text as a BSTR to pass in: the small counts that most day texts
// hold are made once for the process and shared, never changed or freed;
// others are made in `scratch`, which owns them.
BSTR DaysBstr(int days, kv::Bstr& scratch);
// The decimal digits of a number.
std::u16string NumberText(long long value);
// The text of a span of calendar days in a duration unit (0 months, weeks and
// days; 1 weeks and days; 2 days); empty for units without a text.
std::u16string DurationUnitText(int unit, int days);

}  // namespace osgard::jobproc
