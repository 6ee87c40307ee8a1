/*
 * Builds a project document in memory through late-bound calls and writes it out as MSPDI XML. One
 * COM class plays all the objects of the model: its kind says which sort of object it is, and up
 * to two indexes say which element of the document it stands for. GetIDsOfNames turns a name into
 * a number; Invoke checks that number against the kind's name table and passes it to Run, which
 * picks the handler. Objects reached from one application share one State, so each sees the
 * others' changes. FileNew has to come before anything that needs a project.
 */
#include "ProjectApplication.h"

#include "MspdiDocument.h"

#include "common/files/SafeFile.h"

#include <kvoffice/AutomationCall.h>

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <cwctype>
#include <memory>
#include <span>
#include <string_view>

namespace msproject {

namespace {

// What every object of one application shares: the project being built.
struct State {
    // Null until FileNew and again after Quit; Project() turns that into E_FAIL. Objects reach the
    // document through this pointer at each call, so after a second FileNew an older object
    // addresses the new document with its old index.
    std::unique_ptr<Document> project;
};

// The kind selects both the name table in NamesOf and the branch in Run. A new kind needs a case
// in each: without a table no member of it is found, and without a branch Run sends it to
// RunCollection.
enum class Kind {
    Application,
    Project,
    Tasks,
    Task,
    Dependencies,
    Resources,
    Resource,
    Assignments,
    Assignment,
    Calendars,
    Calendar,
    WeekDays,
    Day,     // a week day (index 0..6) or a dated exception (index into the exceptions)
    Shift,   // of a day: index2 is the shift number 0..4
};

// DISPIDs of the members, one list for all kinds.
enum Member : DISPID {
    // Numbering starts at 1, which keeps clear of DISPID_VALUE (0), the default member. kShift1 to
    // kShift5 must stay adjacent and in this order, since RunDay tests them as a range and
    // subtracts kShift1 to get the shift number.
    kVisible = 1, kFileNew, kActiveProject, kFileSaveAs, kQuit, kBaseCalendarCreate,
    kTasks, kResources, kSummary, kIndex, kProjectStart, kCalendar, kBaseCalendars,
    kAdd, kItem, kCount,
    kName, kID, kUniqueID, kEstimated, kOutlineIndent, kOutlineOutdent, kOutlineLevel, kEffortDriven, kDuration,
    kConstraintType, kConstraintDate, kIgnoreResourceCalendar, kTaskDependencies, kPercentComplete,
    kType, kCode, kGroup, kMaterialLabel, kStandardRate, kMaxUnits, kAssignments,
    kUnits, kWork, kCost,
    kWeekDays, kPeriod, kWorking, kShift1, kShift2, kShift3, kShift4, kShift5, kStart, kFinish, kClear,
};

struct Name {
    const char16_t* text;
    Member id;
};

// Both GetIDsOfNames and Invoke go by this table, so a member handled in Run but not listed here
// cannot be called. The arrays are static because the returned span only points at them.
std::span<const Name> NamesOf(Kind kind)
{
    switch (kind) {
    case Kind::Application:
        static const Name k1[] = {{u"Visible", kVisible}, {u"FileNew", kFileNew}, {u"ActiveProject", kActiveProject},
                {u"FileSaveAs", kFileSaveAs}, {u"Quit", kQuit}, {u"BaseCalendarCreate", kBaseCalendarCreate}};
        return k1;
    case Kind::Project:
        static const Name k2[] = {{u"Tasks", kTasks}, {u"Resources", kResources}, {u"Summary", kSummary}, {u"Index", kIndex},
                {u"ProjectStart", kProjectStart}, {u"Calendar", kCalendar}, {u"BaseCalendars", kBaseCalendars}};
        return k2;
    case Kind::Tasks:
    case Kind::Resources:
    case Kind::Assignments:
    case Kind::Dependencies:
        static const Name k3[] = {{u"Add", kAdd}, {u"Item", kItem}, {u"Count", kCount}};
        return k3;
    case Kind::Task:
        static const Name k4[] = {{u"Name", kName}, {u"ID", kID}, {u"UniqueID", kUniqueID}, {u"Estimated", kEstimated},
                {u"OutlineIndent", kOutlineIndent}, {u"OutlineOutdent", kOutlineOutdent},
                {u"OutlineLevel", kOutlineLevel}, {u"EffortDriven", kEffortDriven}, {u"Duration", kDuration},
                {u"ConstraintType", kConstraintType}, {u"ConstraintDate", kConstraintDate},
                {u"Calendar", kCalendar}, {u"IgnoreResourceCalendar", kIgnoreResourceCalendar},
                {u"TaskDependencies", kTaskDependencies}, {u"PercentComplete", kPercentComplete}};
        return k4;
    case Kind::Resource:
        static const Name k5[] = {{u"Name", kName}, {u"ID", kID}, {u"UniqueID", kUniqueID}, {u"Type", kType}, {u"Code", kCode},
                {u"Group", kGroup}, {u"MaterialLabel", kMaterialLabel}, {u"StandardRate", kStandardRate},
                {u"MaxUnits", kMaxUnits}, {u"Assignments", kAssignments}};
        return k5;
    case Kind::Assignment:
        static const Name k6[] = {{u"Units", kUnits}, {u"Work", kWork}, {u"Cost", kCost}};
        return k6;
    case Kind::Calendars:
        static const Name k7[] = {{u"Item", kItem}, {u"Count", kCount}};
        return k7;
    case Kind::Calendar:
        static const Name k8[] = {{u"Name", kName}, {u"WeekDays", kWeekDays}, {u"Period", kPeriod}};
        return k8;
    case Kind::WeekDays:
        static const Name k9[] = {{u"Item", kItem}, {u"Count", kCount}};
        return k9;
    case Kind::Day:
        static const Name k10[] = {{u"Working", kWorking}, {u"Shift1", kShift1}, {u"Shift2", kShift2}, {u"Shift3", kShift3},
                {u"Shift4", kShift4}, {u"Shift5", kShift5}};
        return k10;
    case Kind::Shift:
        static const Name k11[] = {{u"Start", kStart}, {u"Finish", kFinish}, {u"Clear", kClear}};
        return k11;
    }
    return {};
}

using kvoffice::SameMemberName;

// A call failed: the HRESULT goes back to the caller.
using kvoffice::CallError;

// Holds indexes and never pointers into the document, because the vectors there move their
// elements when they grow. An index stays right as long as elements are only appended, which is
// all the handlers here do within one project.
class CProjectObject : public kv::ComImpl<CProjectObject, IDispatch>, private kvoffice::AutomationCall {
public:
    // Replaces the State made by FinalConstruct with the parent's, which is what ties a child
    // object to the same project. The meaning of the indexes depends on the kind: for a day, index
    // is the calendar and index2 the day in it.
    void Bind(std::shared_ptr<State> state, Kind kind, int index = 0, int index2 = 0)
    {
        m_state = std::move(state);
        m_kind = kind;
        m_index = index;
        m_index2 = index2;
    }

    // Gives an object that is never bound, such as the application made by the class object, a
    // State of its own. Its kind then stays at the default, Application.
    HRESULT FinalConstruct() noexcept
    {
        m_state = std::make_shared<State>();
        return S_OK;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            // Names after the first are those of named arguments, which are not supported. They
            // get DISPID_UNKNOWN and the call as a whole reports DISP_E_UNKNOWNNAME, though the
            // first ID is still filled in.
            if (i > 0 || !names[i]) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            bool found = false;
            for (const Name& n : NamesOf(m_kind))
                if (SameMemberName(names[i], n.text)) {
                    ids[i] = n.id;
                    found = true;
                }
            if (!found)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) noexcept override
    {
        bool known = false;
        // The numbers are shared by all kinds, so an ID obtained from a task could be passed to a
        // calendar. Checking it against this object's own table refuses it before a handler runs.
        for (const Name& n : NamesOf(m_kind))
            known = known || n.id == id;
        if (!known)
            return DISP_E_MEMBERNOTFOUND;
        // Handlers report errors by throwing. No exception may cross the COM boundary, and this
        // method is noexcept, so all of them are turned into an HRESULT here.
        try {
            Begin(params, result);
            // Only the put flags are looked at. A method call and a property read take the same
            // path, so a caller may use either flag for members such as Tasks or Item.
            const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
            Run(Member(id), put);
            return S_OK;
        } catch (const CallError& e) {
            return e.hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

protected:
    ~CProjectObject() override = default;

private:
    // ---- arguments and results
    using AutomationCall::Return;
    DateTime Date(UINT i) const
    {
        // Seconds are dropped: the document's dates go down to the minute. A number outside the
        // range of automation dates fails the conversion and becomes a type mismatch.
        SYSTEMTIME st{};
        if (!VariantTimeToSystemTime(Real(i), &st))
            throw CallError{DISP_E_TYPEMISMATCH};
        return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute};
    }
    // Minutes after midnight of a time of day (an automation date's fraction).
    int Minutes(UINT i) const
    {
        const double day = Real(i);
        // 8:00 arrives as 0.3333..., and times 1440 that can come out just under 480. Rounding
        // gives 480 where cutting off could give 479. The whole days are taken away first, so a
        // full date with a time works too.
        const double fraction = day - std::floor(day);
        return int(std::lround(fraction * 1440));
    }

    // Returns a new object for an element of the same project. The using-declaration above keeps
    // the base's overloads for plain values visible beside this one, and as Kind is a scoped enum,
    // Return(1) cannot end up here.
    void Return(Kind kind, int index = 0, int index2 = 0)
    {
        // A caller that wants no result gets no object, but the work of the handler is done all
        // the same: Add without a result still adds the task.
        if (!m_result)
            return;
        CProjectObject* object = nullptr;
        if (FAILED(kv::CreateObject(&object)) || !object)
            throw CallError{E_OUTOFMEMORY};
        object->Bind(m_state, kind, index, index2);
        // The pointer goes into the VARIANT with no AddRef here, so the caller takes over the
        // reference and has to release it.
        m_result->vt = VT_DISPATCH;
        m_result->pdispVal = object;
    }

    // ---- the project
    Document& Project() const
    {
        if (!m_state->project)
            throw CallError{E_FAIL};
        return *m_state->project;
    }
    // The index is checked at each call and not just when the object is made, because FileNew may
    // since have put a shorter document in place. The reference is good only until a task is
    // added.
    Task& TheTask() const
    {
        auto& tasks = Project().tasks;
        if (m_index < 0 || m_index >= int(tasks.size()))
            throw CallError{E_FAIL};
        return tasks[size_t(m_index)];
    }
    msproject::Resource& TheResource() const
    {
        auto& resources = Project().resources;
        if (m_index < 0 || m_index >= int(resources.size()))
            throw CallError{E_FAIL};
        return resources[size_t(m_index)];
    }
    msproject::Calendar& TheCalendar() const
    {
        auto& calendars = Project().calendars;
        if (m_index < 0 || m_index >= int(calendars.size()))
            throw CallError{E_FAIL};
        return calendars[size_t(m_index)];
    }
    // Days: index2 0..6 a week day, 7 + n the n-th exception.
    CalendarDay& TheDay() const
    {
        msproject::Calendar& c = TheCalendar();
        if (m_index2 >= 0 && m_index2 < 7)
            return c.weekDays[m_index2];
        // A negative index2 wraps round to a huge size_t and so fails the same check as one past
        // the end. Index2 7 is the first exception, 8 the second.
        const size_t at = size_t(m_index2 - 7);
        if (at >= c.exceptions.size())
            throw CallError{E_FAIL};
        return c.exceptions[at].day;
    }
    // Tasks and resources are numbered 1, 2, ... as they are added, and an
    // ID is never changed: the one with an ID is looked for first where that
    // numbering puts it.
    int TaskIndexById(int id) const
    {
        const auto& tasks = Project().tasks;
        if (id >= 1 && size_t(id) <= tasks.size() && tasks[size_t(id) - 1].id == id)
            return id - 1;
        // Reached when the ID is not at its expected place, or does not exist. An unknown ID ends
        // in DISP_E_BADINDEX, so callers can use the result as an index unchecked.
        for (size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i].id == id)
                return int(i);
        throw CallError{DISP_E_BADINDEX};
    }
    int ResourceIndexById(int id) const
    {
        const auto& resources = Project().resources;
        if (id >= 1 && size_t(id) <= resources.size() && resources[size_t(id) - 1].id == id)
            return id - 1;
        for (size_t i = 0; i < resources.size(); ++i)
            if (resources[i].id == id)
                return int(i);
        throw CallError{DISP_E_BADINDEX};
    }
    // Compares the UTF-8 bytes exactly, case included, and takes the first match.
    // BaseCalendarCreate refuses a name already in use, which keeps the calendars it adds
    // distinct.
    int CalendarIndexByName(const std::string& name) const
    {
        const auto& calendars = Project().calendars;
        for (size_t i = 0; i < calendars.size(); ++i)
            if (calendars[i].name == name)
                return int(i);
        throw CallError{DISP_E_BADINDEX};
    }

    void Run(Member id, bool put);
    void RunApplication(Member id, bool put);
    void RunTask(Member id, bool put);
    void RunResource(Member id, bool put);
    void RunDay(Member id, bool put);
    void RunShift(Member id, bool put);
    void RunCollection(Member id);

    std::shared_ptr<State> m_state;
    Kind m_kind = Kind::Application;
    int m_index = 0;
    int m_index2 = 0;
};

// Small kinds are handled in place, the larger ones in a method of their own. A case that leaves
// the switch by break has not recognised the member and ends in DISP_E_MEMBERNOTFOUND.
void CProjectObject::Run(Member id, bool put)
{
    switch (m_kind) {
    case Kind::Application: return RunApplication(id, put);
    case Kind::Project:
        switch (id) {
        case kTasks: return Return(Kind::Tasks);
        case kResources: return Return(Kind::Resources);
        // The summary is once more a project object, so it answers to the same members.
        case kSummary: return Return(Kind::Project);
        case kIndex: return Return(1);
        // Reading does not give the date back, only the text "set" when there is one; with no
        // start date nothing is returned.
        case kProjectStart:
            if (put)
                Project().start = Date(0);
            else if (Project().start)
                Return(std::string("set"));
            return;
        // Calendar 0 serves as the project's calendar. It is also the one BaseCalendarCreate
        // copies when no source is named.
        case kCalendar: return Return(Kind::Calendar, 0);
        case kBaseCalendars: return Return(Kind::Calendars);
        default: break;
        }
        break;
    case Kind::Task: return RunTask(id, put);
    case Kind::Resource: return RunResource(id, put);
    case Kind::Assignment: {
        auto& assignments = Project().assignments;
        if (m_index < 0 || m_index >= int(assignments.size()))
            throw CallError{E_FAIL};
        msproject::Assignment& a = assignments[size_t(m_index)];
        // Invoke has let through just the three names in the table for assignments, so what is
        // neither Units nor Work can only be Cost. A fourth name in that table would need a branch
        // here.
        double& field = id == kUnits ? a.units : id == kWork ? a.workMinutes : a.cost;
        if (put)
            field = Real(0);
        else
            Return(field);
        return;
    }
    case Kind::Calendar:
        if (id == kName)
            return Return(TheCalendar().name);
        if (id == kWeekDays)
            return Return(Kind::WeekDays, m_index);
        if (id == kPeriod) {
            // An exception covers a whole day, so the time is dropped and only year, month and day
            // are compared. Asking twice for one date finds the same exception instead of adding a
            // second.
            DateTime day = Date(0);
            day.hour = day.minute = 0;
            auto& exceptions = TheCalendar().exceptions;
            for (size_t i = 0; i < exceptions.size(); ++i) {
                const DateTime& d = exceptions[i].date;
                if (d.year == day.year && d.month == day.month && d.day == day.day)
                    return Return(Kind::Day, m_index, int(7 + i));
            }
            // Even a plain read of Period adds the exception, as a working day marked changed with
            // no times yet. The returned index is that of the new last element: with two
            // exceptions before it, 7 + 3 - 1 = 9.
            exceptions.push_back({day, {true, true, {}}});
            return Return(Kind::Day, m_index, int(7 + exceptions.size() - 1));
        }
        break;
    case Kind::WeekDays:
        if (id == kCount)
            return Return(7);
        if (id == kItem) {
            const int number = Int(0);  // 1 Sunday .. 7 Saturday
            if (number < 1 || number > 7)
                throw CallError{DISP_E_BADINDEX};
            // Monday is number 2 and so weekDays[1].
            return Return(Kind::Day, m_index, number - 1);
        }
        break;
    case Kind::Day: return RunDay(id, put);
    case Kind::Shift: return RunShift(id, put);
    // What remains are the collections: tasks, resources, assignments, dependencies and calendars.
    default: return RunCollection(id);
    }
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunApplication(Member id, bool put)
{
    switch (id) {
    case kVisible:
        if (!put)
            Return(false);
        return;  // never shown
    case kFileNew:
        // Any project already open is dropped without being saved.
        m_state->project = std::make_unique<Document>(Document::New());
        return Return(true);
    case kActiveProject:
        // Called for its check alone: with no project open it throws, so the caller gets an error
        // here and not later from a project object that leads nowhere.
        Project();
        return Return(Kind::Project);
    case kFileSaveAs: {
        // The file is written where the caller says, as it names it, and
        // replaces what stood there only once it is complete.
        const std::string bytes = WriteMspdi(Project());
        // The outcome is inverted, since ReplaceFile gives a false value on success. A failure it
        // reports this way reaches the caller as False with S_OK, so the return value has to be
        // looked at as well as the HRESULT.
        return Return(!common::ReplaceFile(Utf8(0), bytes.data(), bytes.size()));
    }
    case kQuit:
        m_state->project.reset();
        return Return(true);
    case kBaseCalendarCreate: {
        // Takes the new name and, optionally, the name of the calendar to copy. A name in use
        // gives False and changes nothing; an unknown source gives DISP_E_BADINDEX.
        const std::string name = Utf8(0);
        Document& d = Project();
        for (const auto& c : d.calendars)
            if (c.name == name)
                return Return(false);
        const int from = ArgCount() > 1 && Arg(1) ? CalendarIndexByName(Utf8(1)) : 0;
        // A copy by value, as push_back below may move the calendars and leave a reference
        // dangling.
        msproject::Calendar copy = d.calendars[size_t(from)];
        copy.name = name;
        // One above the highest UID in use: with 1 and 3 taken the copy gets 4. Tasks refer to
        // their calendar by UID, so two calendars must not share one.
        int uid = 0;
        for (const auto& c : d.calendars)
            uid = std::max(uid, c.uid);
        copy.uid = uid + 1;
        // A copy is a calendar of its own: every day is written for it.
        copy.baseUid = -1;
        d.calendars.push_back(copy);
        return Return(true);
    }
    default: break;
    }
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunCollection(Member id)
{
    Document& d = Project();
    switch (m_kind) {
    case Kind::Tasks:
        if (id == kCount)
            return Return(int(d.tasks.size()));
        if (id == kItem)
            return Return(Kind::Task, TaskIndexById(Int(0)));
        if (id == kAdd) {
            Task t;
            // IDs count from 1 while indexes count from 0, so the third task has ID 3 and index 2.
            // TaskIndexById relies on this numbering for its quick lookup.
            t.uid = t.id = int(d.tasks.size()) + 1;
            t.name = Utf8(0);
            // A new task starts at the level of the task before it, as a sibling; OutlineIndent
            // and OutlineOutdent move it from there. The first one keeps the default level.
            if (!d.tasks.empty())
                t.outlineLevel = d.tasks.back().outlineLevel;
            d.tasks.push_back(t);
            return Return(Kind::Task, int(d.tasks.size()) - 1);
        }
        break;
    case Kind::Resources:
        if (id == kCount)
            return Return(int(d.resources.size()));
        if (id == kItem)
            return Return(Kind::Resource, ResourceIndexById(Int(0)));
        if (id == kAdd) {
            msproject::Resource r;
            r.uid = r.id = int(d.resources.size()) + 1;
            r.name = Utf8(0);
            d.resources.push_back(r);
            return Return(Kind::Resource, int(d.resources.size()) - 1);
        }
        break;
    case Kind::Assignments:
        if (id == kCount)
            return Return(int(d.assignments.size()));
        if (id == kAdd) {
            msproject::Assignment a;
            a.uid = int(d.assignments.size()) + 1;
            // The caller gives the IDs of a task and a resource, in that order; the assignment
            // stores their UIDs. An unknown ID throws before anything is added.
            a.taskUid = d.tasks[size_t(TaskIndexById(Int(0)))].uid;
            a.resourceUid = d.resources[size_t(ResourceIndexById(Int(1)))].uid;
            d.assignments.push_back(a);
            return Return(Kind::Assignment, int(d.assignments.size()) - 1);
        }
        break;
    case Kind::Dependencies:
        if (id == kCount)
            return Return(int(d.tasks[size_t(m_index)].predecessors.size()));
        // The link goes on the task this collection was taken from, and names the other as its
        // predecessor. It is appended last, once all arguments have been read, so a bad one leaves
        // the task unchanged.
        if (id == kAdd) {
            // From: a task object or a task ID; Type: automation link type; Lag: "5д".
            int fromId = 0;
            const VARIANT* from = Arg(0);
            // A task object is asked for its ID through IDispatch like any outside object. From
            // there on both forms of the argument are the same.
            if (from && from->vt == VT_DISPATCH && from->pdispVal) {
                DISPID idOfId = 0;
                LPOLESTR name = const_cast<LPOLESTR>(u"ID");
                DISPPARAMS none{};
                VARIANT value{};
                if (FAILED(from->pdispVal->GetIDsOfNames(IID_NULL, &name, 1, 0, &idOfId)) ||
                    FAILED(from->pdispVal->Invoke(idOfId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                                  nullptr)))
                    throw CallError{DISP_E_TYPEMISMATCH};
                fromId = value.lVal;
            } else {
                fromId = Int(0);
            }
            PredecessorLink link;
            link.predecessorUid = d.tasks[size_t(TaskIndexById(fromId))].uid;
            // Without a type the link gets 1, which the tests expect to come out as
            // finish-to-start.
            link.type = Arg(1) ? Int(1) : 1;
            if (const VARIANT* lag = Arg(2)) {
                VARIANT text = Converted(2, VT_BSTR);
                const auto tenths = LagTenthMinutes(text.bstrVal ? text.bstrVal : u"");
                // The converted text belongs to this call, so it is freed before the throw below
                // can leave the block. The lag is stored in tenths of a minute: one 8-hour day is
                // 4800.
                VariantClear(&text);
                if (!tenths)
                    throw CallError{DISP_E_TYPEMISMATCH};
                link.linkLagTenthMinutes = *tenths;
                (void)lag;
            }
            d.tasks[size_t(m_index)].predecessors.push_back(link);
            return;
        }
        break;
    case Kind::Calendars:
        if (id == kCount)
            return Return(int(d.calendars.size()));
        if (id == kItem) {
            const VARIANT* which = Arg(0);
            // A string is taken as a name even if it holds digits; other values are converted to a
            // position counted from 1.
            if (which && which->vt == VT_BSTR)
                return Return(Kind::Calendar, CalendarIndexByName(Utf8(0)));
            const int index = Int(0) - 1;
            if (index < 0 || index >= int(d.calendars.size()))
                throw CallError{DISP_E_BADINDEX};
            return Return(Kind::Calendar, index);
        }
        break;
    default: break;
    }
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunTask(Member id, bool put)
{
    Task& t = TheTask();
    switch (id) {
    case kName:
        if (put)
            t.name = Utf8(0);
        else
            Return(t.name);
        return;
    case kID: return Return(t.id);
    case kUniqueID: return Return(t.uid);
    case kEstimated:
    case kEffortDriven:
    case kIgnoreResourceCalendar:
        if (!put)
            Return(false);
        return;  // accepted; the file does not keep them
    case kOutlineIndent:
    case kOutlineOutdent: {
        // A task cannot go more than one level below the task before it, nor above level 1.
        const int step = id == kOutlineIndent ? 1 : -1;
        const int index = m_index;
        // After a task at level 1 the limit is 2: a sibling at level 1 can be indented once, and a
        // second indent asks for 3 and fails. The first task has a limit of 1 and so cannot be
        // indented.
        const int limit = index > 0 ? Project().tasks[size_t(index) - 1].outlineLevel + 1 : 1;
        const int level = t.outlineLevel + step;
        if (level < 1 || level > limit)
            throw CallError{E_FAIL};
        t.outlineLevel = level;
        // The task before becomes a summary when this one is now deeper, and stops being one when
        // an outdent brings this one back to its level.
        if (index > 0)
            Project().tasks[size_t(index) - 1].summary =
                Project().tasks[size_t(index) - 1].outlineLevel < t.outlineLevel;
        return;
    }
    case kOutlineLevel: return Return(t.outlineLevel);
    case kDuration:
        // Minutes of working time, rounded to whole ones: 960 is two days of 8 hours.
        if (put)
            t.durationMinutes = std::lround(Real(0));
        else
            Return(double(t.durationMinutes));
        return;
    case kConstraintType:
        if (put)
            t.constraintType = Int(0);
        else
            Return(t.constraintType);
        return;
    case kConstraintDate:
        if (put)
            t.constraintDate = Date(0);
        return;
    case kCalendar:
        // Takes a calendar's name but stores its UID; the calendar must exist already, otherwise
        // the call fails with DISP_E_BADINDEX.
        if (put)
            t.calendarUid = Project().calendars[size_t(CalendarIndexByName(Utf8(0)))].uid;
        return;
    case kTaskDependencies: return Return(Kind::Dependencies, m_index);
    case kPercentComplete:
        if (put)
            t.percentComplete = Real(0);
        else
            Return(t.percentComplete);
        return;
    default: break;
    }
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunResource(Member id, bool put)
{
    msproject::Resource& r = TheResource();
    // These two helpers serve properties that are simply read or written. The argument is fetched
    // only on a put, since a read brings none.
    auto text = [&](std::string& field) {
        if (put)
            field = Utf8(0);
        else
            Return(field);
    };
    auto real = [&](double& field) {
        if (put)
            field = Real(0);
        else
            Return(field);
    };
    switch (id) {
    case kName: return text(r.name);
    case kCode: return text(r.code);
    case kGroup: return text(r.group);
    case kMaterialLabel:
        // Type therefore has to be set to material before the label is written. Reading the label
        // is allowed for any type.
        if (put && r.type != ResourceType::Material)
            throw CallError{E_FAIL};  // only a material has a label
        return text(r.materialLabel);
    case kID: return Return(r.id);
    case kUniqueID: return Return(r.uid);
    case kType:
        if (put) {
            const int type = Int(0);
            // The cast below would take any number, so the range is checked first. The stored
            // value is the enum's own; the number in the file may differ and comes from
            // FileResourceType.
            if (type < 0 || type > 2)
                throw CallError{E_INVALIDARG};
            r.type = ResourceType(type);
        } else {
            Return(int(r.type));
        }
        return;
    case kStandardRate: return real(r.standardRate);
    case kMaxUnits: return real(r.maxUnits);
    case kAssignments: return Return(Kind::Assignments, m_index);
    default: break;
    }
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunDay(Member id, bool put)
{
    CalendarDay& day = TheDay();
    if (id == kWorking) {
        if (put) {
            day.working = Bool(0);
            // Marks a day that the caller has set, as opposed to one left as it was.
            day.changed = true;
            // A day off keeps no shifts. Turning Working on again does not bring them back; they
            // must be filled in anew.
            if (!day.working)
                day.times.clear();
        } else {
            Return(day.working);
        }
        return;
    }
    if (id >= kShift1 && id <= kShift5)
        return Return(Kind::Shift, m_index, m_index2 * 8 + int(id - kShift1));
    throw CallError{DISP_E_MEMBERNOTFOUND};
}

void CProjectObject::RunShift(Member id, bool put)
{
    // index2 packs the day (index2 / 8) and the shift number (index2 % 8).
    const int dayIndex = m_index2 / 8, shift = m_index2 % 8;
    // TheDay expects a bare day number in m_index2, so the packed value is swapped out while it
    // looks the day up.
    const int saved = std::exchange(m_index2, dayIndex);
    CalendarDay& day = TheDay();
    m_index2 = saved;
    day.changed = true;
    if (id == kClear) {  // shifts are kept in order: clearing one clears those after it
        // With three shifts, clearing the second leaves only the first. Clearing one that was
        // never filled does nothing.
        if (size_t(shift) < day.times.size())
            day.times.resize(size_t(shift));
        return;
    }
    if (!put)
        throw CallError{DISP_E_MEMBERNOTFOUND};
    // On an empty day Shift2 fails until Shift1 has been written. The next free shift is appended,
    // and an existing one is overwritten.
    if (size_t(shift) > day.times.size())
        throw CallError{E_FAIL};  // shifts are filled in order
    if (size_t(shift) == day.times.size())
        day.times.push_back({});
    int minutes = Minutes(0);
    // The end of the day has no fraction of its own: 24:00 arrives as 0, the same as 0:00. As a
    // finish it must mean 1440, or the shift would end before it starts.
    if (id == kFinish && minutes == 0)
        minutes = 1440;
    (id == kStart ? day.times[size_t(shift)].fromMinute : day.times[size_t(shift)].toMinute) = minutes;
}

}  // namespace

HRESULT GetProjectApplicationClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CProjectObject>(riid, ppv);
}

}  // namespace msproject
