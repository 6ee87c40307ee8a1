// The project that our MS Project stand-in builds through automation, as
// plain data, and its writer in MS Project's XML interchange format (MSPDI,
// namespace http://schemas.microsoft.com/project), which MS Project opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace msproject {

// A moment as the file writes it: "YYYY-MM-DDTHH:MM:SS".
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct WorkingTime {
    int fromMinute = 0;  // minutes after midnight
    int toMinute = 0;    // 1439 stands for 23:59
};

// A week day (1 Sunday .. 7 Saturday) or a dated exception.
struct CalendarDay {
    bool changed = false;  // only changed days of a copied calendar are written for it
    bool working = false;
    std::vector<WorkingTime> times;
};

struct CalendarException {
    DateTime date;  // the day; the whole day is covered
    CalendarDay day;
};

struct Calendar {
    int uid = 0;
    std::string name;
    int baseUid = -1;           // -1 for a base calendar
    CalendarDay weekDays[7];    // index 0 is Sunday
    std::vector<CalendarException> exceptions;
};

// Automation link types: 0 FF, 1 FS, 2 SF, 3 SS (as the file's Type).
struct PredecessorLink {
    int predecessorUid = 0;
    int type = 1;
    long linkLagTenthMinutes = 0;
};

struct Task {
    int uid = 0;
    int id = 0;
    std::string name;
    int outlineLevel = 1;
    bool summary = false;
    long durationMinutes = 8 * 60;  // working minutes
    int constraintType = 0;
    std::optional<DateTime> constraintDate;
    int calendarUid = -1;
    double percentComplete = 0;
    std::vector<PredecessorLink> predecessors;
};

// Automation resource types: 0 work, 1 material, 2 cost.
enum class ResourceType { Work = 0, Material = 1, Cost = 2 };

struct Resource {
    int uid = 0;
    int id = 0;
    std::string name;
    ResourceType type = ResourceType::Work;
    std::string code;
    std::string group;
    std::string materialLabel;
    double standardRate = 0;
    double maxUnits = 1;
};

struct Assignment {
    int uid = 0;
    int taskUid = 0;
    int resourceUid = 0;
    double units = 1;
    double workMinutes = 0;
    double cost = 0;
};

struct Document {
    std::optional<DateTime> start;
    std::vector<Calendar> calendars;  // the first is the project's calendar
    std::vector<Task> tasks;          // in outline order
    std::vector<Resource> resources;
    std::vector<Assignment> assignments;

    // A new project: the standard calendar (Monday to Friday, 08:00-12:00
    // and 13:00-17:00), no tasks.
    static Document New();
};

// The file's bytes (UTF-8). Texts are escaped by the XML writer.
std::string WriteMspdi(const Document& document);

// The file's value of an automation resource type: work 1, material 0, cost 2.
int FileResourceType(ResourceType type);

// "5д" -> 5 working days of 8 hours, in tenths of a minute; a plain number
// counts as days too; nullopt for a text that is no number.
std::optional<long> LagTenthMinutes(const std::u16string& text);

}  // namespace msproject
