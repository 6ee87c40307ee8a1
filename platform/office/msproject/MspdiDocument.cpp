/*
 * Turns a Document into MSPDI text in one pass and holds the few conversions between automation
 * values and file values. WriteMspdi opens the Project element and hands each calendar, task,
 * resource and assignment to its own function; these share one Writer, which collects the output
 * in a libxml2 memory buffer. Elements nest by matching Start and End calls, so the order of calls
 * is the order in the file. A failed write throws and no partial text is returned. Uids are
 * written as given, without a check that the calendar, task or resource they refer to exists.
 */
#include "MspdiDocument.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace msproject {

namespace {

// Seconds are always written as 00, since DateTime has none. The fields are not range-checked.
std::string Text(const DateTime& d)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00", d.year, d.month, d.day, d.hour, d.minute);
    return buf;
}

std::string TimeOfDay(int minutes)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:00", minutes / 60, minutes % 60);
    return buf;
}

std::string Duration(double minutes)
{
    const long whole = std::lround(minutes);
    char buf[48];
    std::snprintf(buf, sizeof buf, "PT%ldH%ldM0S", whole / 60, whole % 60);
    return buf;
}

std::string Number(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", value);
    return buf;
}

// Each write checks its result: a failing writer ends the document.
class Writer {
public:
    Writer() : m_buffer(xmlBufferCreate()), m_writer(m_buffer ? xmlNewTextWriterMemory(m_buffer, 0) : nullptr)
    {
        if (!m_writer)
            throw std::runtime_error("xml writer");
        xmlTextWriterSetIndent(m_writer, 1);
        Check(xmlTextWriterStartDocument(m_writer, "1.0", "UTF-8", "yes"));
    }
    // The writer goes first because freeing it can still flush into the buffer. After Finish it is
    // null and only the buffer is left to free.
    ~Writer()
    {
        if (m_writer)
            xmlFreeTextWriter(m_writer);
        if (m_buffer)
            xmlBufferFree(m_buffer);
    }
    void Start(const char* name) { Check(xmlTextWriterStartElement(m_writer, BAD_CAST name)); }
    void End() { Check(xmlTextWriterEndElement(m_writer)); }
    // Only valid right after Start, before the element gets any content.
    void Attribute(const char* name, const char* value)
    {
        Check(xmlTextWriterWriteAttribute(m_writer, BAD_CAST name, BAD_CAST value));
    }
    void Element(const char* name, const std::string& value)
    {
        Check(xmlTextWriterWriteElement(m_writer, BAD_CAST name, BAD_CAST value.c_str()));
    }
    void Element(const char* name, long value) { Element(name, std::to_string(value)); }
    // Ends the document and can be called once, as the writer is gone afterwards. The buffer is
    // complete only after the writer is freed, so the text is copied after that.
    std::string Finish()
    {
        Check(xmlTextWriterEndDocument(m_writer));
        xmlFreeTextWriter(m_writer);  // flushes into the buffer
        m_writer = nullptr;
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(m_buffer)), size_t(xmlBufferLength(m_buffer)));
    }

private:
    // libxml2 reports a failed write with a negative result. The exception unwinds through
    // WriteMspdi, and the destructor frees writer and buffer.
    static void Check(int result)
    {
        if (result < 0)
            throw std::runtime_error("xml writer");
    }
    // Declared before m_writer because members are initialised in this order and the writer is
    // created on the buffer.
    xmlBufferPtr m_buffer;
    xmlTextWriterPtr m_writer;
};

// Writes nothing for a day off or a day without times; DayWorking alone then describes the day.
void WriteTimes(Writer& w, const CalendarDay& day)
{
    if (!day.working || day.times.empty())
        return;
    w.Start("WorkingTimes");
    for (const WorkingTime& t : day.times) {
        w.Start("WorkingTime");
        w.Element("FromTime", TimeOfDay(t.fromMinute));
        // A shift up to 1440 ends as 00:00:00, while 1439 stays 23:59:00.
        w.Element("ToTime", TimeOfDay(t.toMinute >= 1440 ? 0 : t.toMinute));  // midnight ends as 00:00
        w.End();
    }
    w.End();
}

void WriteCalendar(Writer& w, const Calendar& c)
{
    w.Start("Calendar");
    w.Element("UID", c.uid);
    w.Element("Name", c.name);
    w.Element("IsBaseCalendar", c.baseUid < 0 ? 1 : 0);
    w.Element("BaseCalendarUID", c.baseUid);
    w.Start("WeekDays");
    for (int i = 0; i < 7; ++i) {
        const CalendarDay& day = c.weekDays[i];
        // A derived calendar lists only the days that differ from its base; a base calendar has
        // nothing to inherit from and lists all seven.
        if (c.baseUid >= 0 && !day.changed)
            continue;
        w.Start("WeekDay");
        w.Element("DayType", i + 1);
        w.Element("DayWorking", day.working ? 1 : 0);
        WriteTimes(w, day);
        w.End();
    }
    // An exception is written as a WeekDay with day type 0 and a period in place of a week day
    // number. The period ends at 23:59 of the same day and starts at the hour and minute held in
    // e.date, so it covers the whole day when those are 0.
    for (const CalendarException& e : c.exceptions) {
        DateTime to = e.date;
        to.hour = 23;
        to.minute = 59;
        w.Start("WeekDay");
        w.Element("DayType", 0L);
        w.Element("DayWorking", e.day.working ? 1 : 0);
        w.Start("TimePeriod");
        w.Element("FromDate", Text(e.date));
        w.Element("ToDate", Text(to));
        w.End();
        WriteTimes(w, e.day);
        w.End();
    }
    w.End();
    w.End();
}

void WriteTask(Writer& w, const Task& t, const std::string& outlineNumber)
{
    w.Start("Task");
    w.Element("UID", t.uid);
    w.Element("ID", t.id);
    w.Element("Name", t.name);
    w.Element("OutlineNumber", outlineNumber);
    w.Element("OutlineLevel", t.outlineLevel);
    w.Element("Duration", Duration(double(t.durationMinutes)));
    w.Element("DurationFormat", 7L);
    w.Element("Milestone", 0L);
    w.Element("Summary", t.summary ? 1 : 0);
    w.Element("PercentComplete", std::lround(t.percentComplete));
    w.Element("ConstraintType", t.constraintType);
    w.Element("CalendarUID", t.calendarUid);
    // The element is left out when there is no date, so an unset date never appears as year 0.
    if (t.constraintDate)
        w.Element("ConstraintDate", Text(*t.constraintDate));
    for (const PredecessorLink& p : t.predecessors) {
        w.Start("PredecessorLink");
        w.Element("PredecessorUID", p.predecessorUid);
        w.Element("Type", p.type);
        w.Element("LinkLag", p.linkLagTenthMinutes);
        w.Element("LagFormat", 7L);
        w.End();
    }
    w.End();
}

void WriteResource(Writer& w, const Resource& r)
{
    w.Start("Resource");
    w.Element("UID", r.uid);
    w.Element("ID", r.id);
    w.Element("Name", r.name);
    // The file numbers work and material the other way round from automation, so the enum value
    // cannot be written directly.
    w.Element("Type", FileResourceType(r.type));
    if (!r.materialLabel.empty())
        w.Element("MaterialLabel", r.materialLabel);
    if (!r.code.empty())
        w.Element("Code", r.code);
    if (!r.group.empty())
        w.Element("Group", r.group);
    w.Element("MaxUnits", Number(r.maxUnits));
    w.Element("StandardRate", Number(r.standardRate));
    w.End();
}

void WriteAssignment(Writer& w, const Assignment& a)
{
    w.Start("Assignment");
    w.Element("UID", a.uid);
    w.Element("TaskUID", a.taskUid);
    w.Element("ResourceUID", a.resourceUid);
    w.Element("Cost", Number(a.cost));
    w.Element("Units", Number(a.units));
    w.Element("Work", Duration(a.workMinutes));
    w.End();
}

}  // namespace

// The two shifts, 480 to 720 and 780 to 1020 minutes, make the 8-hour day that the default task
// duration and LagTenthMinutes also assume. baseUid keeps its default of -1, which makes this a
// base calendar.
Document Document::New()
{
    Document d;
    Calendar standard;
    standard.uid = 1;
    standard.name = "Стандартный";
    for (int i = 0; i < 7; ++i) {
        const bool weekday = i >= 1 && i <= 5;
        standard.weekDays[i].working = weekday;
        if (weekday)
            standard.weekDays[i].times = {{8 * 60, 12 * 60}, {13 * 60, 17 * 60}};
    }
    d.calendars.push_back(standard);
    return d;
}

int FileResourceType(ResourceType type)
{
    switch (type) {
    case ResourceType::Work: return 1;
    case ResourceType::Material: return 0;
    case ResourceType::Cost: return 2;
    }
    // Reached only by a value cast from outside the enum, which then counts as work.
    return 1;
}

// Collects digits, signs and separators, skips spaces and stops at the first other character. "5д"
// gives 5 * 8 * 60 * 10 = 24000; "1,5" is read as 1.5 and gives 7200. A text that starts with a
// letter collects nothing and yields nullopt.
std::optional<long> LagTenthMinutes(const std::u16string& text)
{
    std::string digits;
    for (char16_t c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u',')
            digits.push_back(c == u',' ? '.' : char(c));
        else if (c != u' ')
            break;
    }
    if (digits.empty())
        return std::nullopt;
    char* end = nullptr;
    const double days = std::strtod(digits.c_str(), &end);
    // Catches a text such as "-", which passes the filter but holds no number.
    if (end == digits.c_str())
        return std::nullopt;
    return std::lround(days * 8 * 60 * 10);
}

std::string WriteMspdi(const Document& d)
{
    Writer w;
    w.Start("Project");
    w.Attribute("xmlns", "http://schemas.microsoft.com/project");
    w.Element("SaveVersion", 12L);
    if (d.start)
        w.Element("StartDate", Text(*d.start));
    w.Element("ScheduleFromStart", 1L);
    // The first calendar is the project's; without any, uid 1 is written, the one New gives its
    // standard calendar.
    w.Element("CalendarUID", d.calendars.empty() ? 1L : long(d.calendars.front().uid));
    w.Start("Calendars");
    for (const Calendar& c : d.calendars)
        WriteCalendar(w, c);
    w.End();
    w.Start("Tasks");
    // The outline numbers follow the levels: "1", "1.1", "1.2", "2", ...
    std::vector<int> counters;
    // Levels 1, 2, 2, 1 give "1", "1.1", "1.2", "2". Growing the list starts a new level at 0 and
    // shrinking it forgets the deeper counts, so the numbering holds only for tasks in outline
    // order. A level below 1 counts as 1, which keeps back() valid.
    for (const Task& t : d.tasks) {
        counters.resize(size_t(std::max(t.outlineLevel, 1)));
        ++counters.back();
        std::string number;
        for (int c : counters)
            number += (number.empty() ? "" : ".") + std::to_string(c);
        WriteTask(w, t, number);
    }
    w.End();
    w.Start("Resources");
    for (const Resource& r : d.resources)
        WriteResource(w, r);
    w.End();
    w.Start("Assignments");
    for (const Assignment& a : d.assignments)
        WriteAssignment(w, a);
    w.End();
    w.End();
    return w.Finish();
}

}  // namespace msproject
