/*
 * Fills the placeholders of a page text by plain text replacement, one kind after another on a
 * copy.
 */
#include "model/PagePlaceholders.h"

#include <kvcom/text.h>

#include <cstdio>

namespace reports {

namespace {

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that holds its own placeholder
    // cannot loop for ever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string PageDayText(const SYSTEMTIME& st)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", st.wDay, st.wMonth, st.wYear);
    return text;
}

}  // namespace

std::string ReplacePagePlaceholders(const std::string& text, const CReportTemplate& t, const SYSTEMTIME& today)
{
    std::string out = text;
    ReplaceAll(out, "$CreateDate", PageDayText(today) + " " + kv::ToAnsi(u"г."));
    ReplaceAll(out, "$ReportInterval", PageDayText(t.PeriodStart) + " - " + PageDayText(t.PeriodEnd));
    // Replaced last, so a "$CreateDate" inside a template's name stays as written.
    ReplaceAll(out, "$ReportName", t.Name);
    return out;
}

}  // namespace reports
