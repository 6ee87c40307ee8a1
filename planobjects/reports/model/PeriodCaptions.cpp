/*
 * Builds the caption row over a column split by time. AddPeriodCaptions steps through the report
 * period with NextPeriod, has CaptionText word each step for the breakdown code, and widens the
 * column along with the row.
 */
#include "model/PeriodCaptions.h"

#include "helpers/PlanDate.h"
#include "model/ReportPeriods.h"

#include <kvcom/text.h>

#include <cstdio>

namespace reports {

namespace {

constexpr const char16_t* kMonthNames[12] = {u"январь", u"февраль", u"март",     u"апрель",  u"май",    u"июнь",
                                             u"июль",   u"август",  u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
std::string DayText(const common::SPlanDate& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}

std::string CaptionText(int32_t code, const common::SPlanDate& start, const common::SPlanDate& end)
{
    char text[96];
    switch (code) {
    case TI_DAYS:
        return DayText(start);
    case TI_WEEKS:
        return DayText(start) + " - " + DayText(end);
    case TI_MONTHS:
        std::snprintf(text, sizeof text, " %04d", start.year);
        // The month must be 1 to 12, as it indexes the table unchecked.
        return kv::ToAnsi(kMonthNames[start.month - 1]) + text;
    case TI_QUARTERS: {
        // August gives (8 - 1) / 3 + 1 = 3. The buffer is used again for the year, so the first
        // part is copied into a string before that.
        std::snprintf(text, sizeof text, "%d ", (start.month - 1) / 3 + 1);
        std::string caption = text + kv::ToAnsi(u"квартал");
        std::snprintf(text, sizeof text, " %04d", start.year);
        return caption + text;
    }
    default:
        std::snprintf(text, sizeof text, "%04d", start.year);
        return text;
    }
}

}  // namespace

void AddPeriodCaptions(const CReportTemplate& t, bool withTotal, CReportCell& splitColumn, int32_t periodWidth,
                       int32_t captionHeight, double scaleX, double scaleY)
{
    using namespace common;
    splitColumn.children.emplace_back(std::string(), kFormatCenter, 0, captionHeight, AllThinBorders(), 1.0, 1.0);
    // This reference points into the column's children, so nothing may be added to them while
    // captions are still being made.
    CReportCell& row = splitColumn.children.back();
    row.children.clear();
    auto addCaption = [&](const std::string& text) {
        row.children.emplace_back(text, kFormatCenter, periodWidth, captionHeight, CaptionBorders(), scaleX, scaleY);
        splitColumn.width += periodWidth;
    };

    const SPlanDate end = DateFromSystemTime(t.PeriodEnd);
    SPlanDate p = DateFromSystemTime(t.PeriodStart);
    while (!DateGreater(p, end)) {
        SPlanDate captionStart;
        const bool more = NextPeriod(t.TimeInterval, p, captionStart);
        // A false answer has two meanings: for an unknown breakdown code there is no caption to
        // add, while for a known one this last caption is still added before the loop ends.
        if (!more && (t.TimeInterval < TI_DAYS || t.TimeInterval > TI_YEARS))
            break;
        // NextPeriod has moved p to the start of the following period, so the day before it closes
        // this one: p at 11.03.2024 ends a week's caption with 10.03.2024.
        SPlanDate captionEnd = p;
        DateAddDays(captionEnd, -1);
        addCaption(CaptionText(t.TimeInterval, captionStart, captionEnd));
        if (!more)
            break;
    }
    if (t.RowTotals && withTotal)
        addCaption(kv::ToAnsi(u"Итог"));
}

}  // namespace reports
