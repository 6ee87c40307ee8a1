#include "model/PeriodCaptions.h"

#include "helpers/PlanDate.h"

#include <kvcom/text.h>

#include <cstdio>

namespace reports {

namespace {

constexpr const char16_t* kMonthNames[12] = {u"январь", u"февраль", u"март",     u"апрель",  u"май",    u"июнь",
                                             u"июль",   u"август",  u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
constexpr int kLastYear = 65535;

std::string DayText(const common::SPlanDate& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}

// The period that starts at p: its caption start, and p moved to the start
// of the next period. False when there is no next period (an unknown code,
// or the end of the calendar).
bool NextPeriod(int32_t code, common::SPlanDate& p, common::SPlanDate& captionStart)
{
    using namespace common;
    const SPlanDate before = p;
    captionStart = p;
    switch (code) {
    case TI_DAYS:
        DateAddDays(p, 1);
        break;
    case TI_WEEKS: {
        const int weekDay = DateDayOfWeek(p);
        DateAddDays(captionStart, -(weekDay - 1));
        DateAddDays(p, 8 - weekDay);
        break;
    }
    case TI_MONTHS:
        if (p.month == 12 && p.year == kLastYear)
            return false;
        DateSetYearMonth(p, p.month == 12 ? p.year + 1 : p.year, p.month == 12 ? 1 : p.month + 1);
        break;
    case TI_QUARTERS:
        DateAddQuarter(p);
        p = DateMake(p.year, (p.month - 1) / 3 * 3 + 1, 1, p.hour, p.minute);
        break;
    case TI_YEARS:
        if (p.year == kLastYear)
            return false;
        p = DateMake(p.year + 1, 1, 1, p.hour, p.minute);
        break;
    default:
        return false;
    }
    // Dates are held at the last year: a walk that cannot move on ends.
    return DateGreater(p, before);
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
        return kv::ToAnsi(kMonthNames[start.month - 1]) + text;
    case TI_QUARTERS: {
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
        if (!more && (t.TimeInterval < TI_DAYS || t.TimeInterval > TI_YEARS))
            break;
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
