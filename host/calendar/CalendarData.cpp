// The calendar data object: the value of the form property "Calendar".
// It answers the calendar questions of the recalculation and the views
// (ICalendarSettings), is a data object like every cell value (IData,
// _IData), keeps undo records (IPersistUndo) and describes its own changes
// (ICalendarChange: which days changed since the change flag was cleared).
#include "CalendarData.h"

#include "CalendarModel.h"
#include "idl/Data.h"
#include "common/DataObject.h"
#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kvcal {

namespace {

// Stands for "every day" in a change range. It is the largest value there is, so it cannot take
// part in ordinary comparisons of days: Changed and CheckJob test for it first.
constexpr int64_t kAllDays = std::numeric_limits<int64_t>::max();

// Takes the day first, as the interfaces do, and turns the order round for the helpers. Callers
// must test ok and not the result, since 0 is also a day number that Edit accepts. 30 February
// gives ok = false.
int64_t DayOf(int day, int month, int year, bool& ok)
{
    ok = common::IsValidCivilDate(year, month, day);
    return ok ? DaysFromCivil(year, month, day) : 0;
}

// Wraps a CalendarModel in the COM faces the host expects. Questions go straight to the model;
// changes go through Edit, which marks the undo record, widens the range of changed days and tells
// the site. Load, LoadUndo and CopyTo replace the whole model and do that bookkeeping themselves,
// each in its own way. A new method that changes the model should use Edit, or neither the undo
// buffer nor the views will learn of the change.
class CCalendarData : public kv::ComImpl<CCalendarData, ICalendarSettings, ICalendarChange, ICalendarState,
                                         ICalendarSpans, ICalendarLines, ICalendarPlacement, IData, _IData,
                                         IPersistUndo> {
public:
    // The data type, as its class object tells it.
    static constexpr int kTypeID = kCalendarTypeID;
    static constexpr const char16_t* kTypeName = u"Calendar";

    // --- ICalendarSettings
    HRESULT Reserved3() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved4() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved5() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved6() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved7() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved8() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved12() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved13() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved14() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved15() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved27() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved28() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved33() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved34() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved35() noexcept override { return E_NOTIMPL; }

    // The last argument keeps the site and the change range out of it: registering a line marks
    // the undo record and nothing else. A line already known gives S_FALSE, which Edit takes as no
    // change at all.
    HRESULT AddJob(GUID id) noexcept override
    {
        // Registering is idempotent: a line pasted twice keeps one calendar.
        if (id == GUID_NULL)
            return S_FALSE;
        return Edit(kAllDays, kAllDays, [&] { return m_model.AddLine(id) ? S_OK : S_FALSE; }, false);
    }
    // Quiet like AddJob: a removal goes into the undo record, but no day counts as changed. An
    // unknown ID gives S_FALSE.
    HRESULT RemoveJob(GUID id) noexcept override
    {
        return Edit(kAllDays, kAllDays, [&] { return m_model.RemoveLine(id) ? S_OK : S_FALSE; }, false);
    }
    HRESULT IsJobRegistered(GUID id) noexcept override { return m_model.IsRegistered(id) ? S_OK : S_FALSE; }

    // --- ICalendarSpans
    HRESULT EachDaySpan(GUID id, int64_t firstDay, int64_t lastDay,
                        void (*each)(void* context, int64_t begin, int64_t end) noexcept,
                        void* context) noexcept override
    {
        if (!each)
            return E_INVALIDARG;
        // The lambda joins the model's callback to the plain function pointer of the interface and
        // passes context through unread.
        m_model.EachDaySpan(id, firstDay, lastDay, [&](int64_t begin, int64_t end) { each(context, begin, end); });
        return S_OK;
    }

    // --- ICalendarPlacement
    HRESULT PlaceForwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t* start,
                           int64_t* finish) noexcept override
    {
        if (!start || !finish)
            return E_POINTER;
        // The model writes into the caller's variables directly, so after a failure their contents
        // are up to the model. PlaceForward, in contrast, fills its structure only when there is a
        // placement.
        return Answer(m_model.PlaceForward(id, duration, from, *start, *finish));
    }
    HRESULT PlaceBackwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t projectStart,
                            int64_t* start, int64_t* finish) noexcept override
    {
        if (!start || !finish)
            return E_POINTER;
        return Answer(m_model.PlaceBackward(id, duration, from, projectStart, *start, *finish));
    }

    // --- ICalendarLines
    HRESULT HasLineCalendars() noexcept override { return m_model.HasLineCalendars() ? S_OK : S_FALSE; }

    // --- ICalendarState
    HRESULT GetStateStamp(uint64_t* stamp) noexcept override
    {
        if (!stamp)
            return E_POINTER;
        *stamp = m_model.Stamp();
        return S_OK;
    }

    HRESULT AddHolidayText(BSTR text, int* textID) noexcept override
    {
        if (!textID)
            return E_INVALIDARG;
        // A null BSTR counts as an empty text. The length comes from SysStringLen, so a text with
        // zero characters inside is kept whole.
        return Edit(kAllDays, kAllDays, [&] {
            *textID = m_model.AddHolidayText(text ? std::u16string(text, SysStringLen(text)) : std::u16string());
            return S_OK;
        });
    }
    HRESULT GetHolidayTextCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = m_model.HolidayTextCount();
        return S_OK;
    }
    HRESULT RemoveHolidayText(int textID) noexcept override
    {
        return Edit(kAllDays, kAllDays, [&] { return m_model.RemoveHolidayText(textID) ? S_OK : E_INVALIDARG; });
    }
    // The text is a fresh BSTR that the caller frees. The result is set to null before the lookup,
    // so an unknown ID leaves no stale pointer behind.
    HRESULT GetHolidayText(int textID, BSTR* text) noexcept override
    {
        if (!text)
            return E_INVALIDARG;
        *text = nullptr;
        const std::u16string* t = m_model.HolidayText(textID);
        if (!t)
            return E_INVALIDARG;
        *text = SysAllocStringLen(t->data(), UINT(t->size()));
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT AddHoliday(int day, int month, int textID) noexcept override
    {
        return Edit(kAllDays, kAllDays, [&] { return m_model.AddHoliday(day, month, textID) ? S_OK : E_INVALIDARG; });
    }
    HRESULT RemoveHoliday(int day, int month) noexcept override
    {
        return Edit(kAllDays, kAllDays, [&] { return m_model.RemoveHoliday(day, month) ? S_OK : E_INVALIDARG; });
    }
    HRESULT GetHolidayCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_model.Holidays().size());
        return S_OK;
    }
    // The index runs from 0 to the count less one. textID may be null when the caller wants only
    // the date.
    HRESULT GetHoliday(int index, int* day, int* month, int* textID) noexcept override
    {
        if (!day || !month)
            return E_INVALIDARG;
        if (index < 0 || size_t(index) >= m_model.Holidays().size())
            return E_INVALIDARG;
        const Holiday& h = m_model.Holidays()[size_t(index)];
        *day = h.day;
        *month = h.month;
        if (textID)
            *textID = h.textID;
        return S_OK;
    }
    HRESULT AddShiftSet(const SHIFT* shifts, int count, int* shiftSet) noexcept override
    {
        if (!shiftSet || count < 0 || (count > 0 && !shifts))
            return E_INVALIDARG;
        // A count of 0 makes an empty set, and shifts may then be null. A negative answer from the
        // model means it refused the set; the error keeps Edit from recording a change.
        return Edit(kAllDays, kAllDays, [&] {
            *shiftSet = m_model.AddShiftSet(std::vector<SHIFT>(shifts, shifts + count));
            return *shiftSet >= 0 ? S_OK : E_INVALIDARG;
        });
    }
    // Hands out a copy in task memory, which the caller frees with CoTaskMemFree. An empty set is
    // no error: it gives S_OK with a null pointer and a count of 0, so callers must go by the
    // count.
    HRESULT GetShifts(int shiftSet, SHIFT** shifts, int* count) noexcept override
    {
        if (!shifts || !count)
            return E_INVALIDARG;
        *shifts = nullptr;
        *count = 0;
        const std::vector<SHIFT>* set = m_model.Shifts(shiftSet);
        if (!set)
            return E_INVALIDARG;
        if (set->empty())
            return S_OK;
        *shifts = static_cast<SHIFT*>(CoTaskMemAlloc(set->size() * sizeof(SHIFT)));
        if (!*shifts)
            return E_OUTOFMEMORY;
        std::memcpy(*shifts, set->data(), set->size() * sizeof(SHIFT));
        *count = int(set->size());
        return S_OK;
    }
    HRESULT GetShiftSetCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = m_model.ShiftSetCount();
        return S_OK;
    }
    HRESULT GetWeek(GUID id, int week[7]) noexcept override
    {
        if (!week)
            return E_INVALIDARG;
        auto w = m_model.Week(id);
        std::copy(w.begin(), w.end(), week);
        return S_OK;
    }
    HRESULT SetWeek(GUID id, const int week[7]) noexcept override
    {
        if (!week)
            return E_INVALIDARG;
        std::array<int, 7> w;
        // All seven days are checked before the edit starts, so one bad value leaves the whole
        // week as it was. The check relies on CAL_DAY_WORKING being the lowest day type and
        // CAL_DAY_HOLIDAY the highest.
        for (int i = 0; i < 7; ++i) {
            if (week[i] < CAL_DAY_WORKING || week[i] > CAL_DAY_HOLIDAY)
                return E_INVALIDARG;
            w[size_t(i)] = week[i];
        }
        return Edit(kAllDays, kAllDays, [&] { return m_model.SetWeek(id, w) ? S_OK : E_INVALIDARG; });
    }
    HRESULT GetJobShiftSet(GUID id, int* shiftSet) noexcept override
    {
        if (!shiftSet)
            return E_INVALIDARG;
        auto set = m_model.NormalShiftSet(id);
        if (!set)
            return E_INVALIDARG;  // the line has no calendar of its own
        *shiftSet = *set;
        return S_OK;
    }
    HRESULT SetJobShiftSet(GUID id, int shiftSet) noexcept override
    {
        return Edit(kAllDays, kAllDays,
                    [&] { return m_model.SetNormalShiftSet(id, shiftSet) ? S_OK : E_INVALIDARG; });
    }
    // Only this one day enters the change range, so CheckJob can pass over jobs elsewhere. An
    // impossible date is refused here, while GetDay answers it.
    HRESULT SetDay(GUID id, int day, int month, int year, int dayType, int shiftSet) noexcept override
    {
        bool ok;
        int64_t d = DayOf(day, month, year, ok);
        if (!ok)
            return E_INVALIDARG;
        return Edit(d, d, [&] { return m_model.SetDay(id, d, dayType, shiftSet) ? S_OK : E_INVALIDARG; });
    }
    // An impossible date gives S_FALSE with the general calendar's normal shift set, read under
    // GUID_NULL. That set is dereferenced unchecked, so the model must have one at all times.
    // shiftSet and mark may be null.
    HRESULT GetDay(GUID id, int day, int month, int year, int* dayType, int* shiftSet, int* mark) noexcept override
    {
        if (!dayType)
            return E_INVALIDARG;
        bool ok;
        int64_t d = DayOf(day, month, year, ok);
        // Every date gets an answer; an impossible one reads as a day off.
        DayInfo info = ok ? m_model.Day(id, d) : DayInfo{CAL_DAY_OFF, *m_model.NormalShiftSet(GUID_NULL), 0};
        *dayType = info.dayType;
        if (shiftSet)
            *shiftSet = info.shiftSet;
        if (mark)
            *mark = info.mark;
        return ok ? S_OK : S_FALSE;
    }
    HRESULT SetDayShiftSet(GUID id, int day, int month, int year, int shiftSet) noexcept override
    {
        bool ok;
        int64_t d = DayOf(day, month, year, ok);
        if (!ok)
            return E_INVALIDARG;
        return Edit(d, d, [&] { return m_model.SetDayShiftSet(id, d, shiftSet) ? S_OK : E_INVALIDARG; });
    }
    // The -1 passed as the range makes Edit skip Changed altogether: the site is not told either,
    // but the undo record is still marked, so a mark can be undone.
    HRESULT SetDayMark(GUID id, int day, int month, int year, int mark) noexcept override
    {
        bool ok;
        int64_t d = DayOf(day, month, year, ok);
        if (!ok)
            return E_INVALIDARG;
        // A mark changes no working time: it is kept out of the change range.
        return Edit(-1, -1, [&] { return m_model.SetDayMark(id, d, mark) ? S_OK : E_INVALIDARG; });
    }
    HRESULT GetSpecialDayCount(GUID id, int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_model.SpecialDays(id).size());
        return S_OK;
    }
    HRESULT GetSpecialDay(GUID id, int index, int* day, int* month, int* year, int* dayType,
                          int* shiftSet) noexcept override
    {
        if (!day || !month || !year || !dayType)
            return E_INVALIDARG;
        auto days = m_model.SpecialDays(id);
        if (index < 0 || size_t(index) >= days.size())
            return E_INVALIDARG;
        // The list pairs a day number with its settings. The number is turned back into a civil
        // date, the reverse of what DayOf does for SetDay.
        auto& [number, s] = days[size_t(index)];
        CivilFromDays(number, *year, *month, *day);
        *dayType = s.dayType;
        if (shiftSet)
            *shiftSet = s.shiftSet;
        return S_OK;
    }
    HRESULT PlaceForward(PLACE_JOB_STRUCT* p) noexcept override
    {
        if (!p)
            return E_POINTER;
        // The model fills locals, and Answer copies them into the structure only for a usable
        // placement. A failed call leaves the caller's start and finish untouched.
        int64_t start = 0, finish = 0;
        PlaceResult r = m_model.PlaceForward(p->jobID, p->duration, MomentFromSystemTime(p->from), start, finish);
        return Answer(r, p, start, finish);
    }
    HRESULT PlaceBackward(PLACE_JOB_STRUCT* p) noexcept override
    {
        if (!p)
            return E_POINTER;
        int64_t start = 0, finish = 0;
        PlaceResult r = m_model.PlaceBackward(p->jobID, p->duration, MomentFromSystemTime(p->from),
                                              MomentFromSystemTime(p->projectStart), start, finish);
        return Answer(r, p, start, finish);
    }
    HRESULT GetModified(int* modified) noexcept override
    {
        if (!modified)
            return E_INVALIDARG;
        *modified = m_model.Modified() ? 1 : 0;
        return S_OK;
    }
    HRESULT SetModified(int modified) noexcept override
    {
        m_model.SetModified(modified != 0);
        // Clearing the flag also forgets the range, so CheckJob then answers S_FALSE until the
        // next change. Setting the flag leaves the range alone, as it does not say which days
        // changed.
        if (!modified)
            m_changedFrom = m_changedTo = -1;
        return S_OK;
    }

    // --- ICalendarChange
    HRESULT CheckJob(GUID, SYSTEMTIME start, SYSTEMTIME finish) noexcept override
    {
        if (m_changedFrom < 0)
            return S_FALSE;
        // This needs a test of its own: every real day lies below kAllDays, so the comparison at
        // the end would report no overlap.
        if (m_changedFrom == kAllDays)
            return S_OK;
        // Moments count minutes, and 1440 of them make a day: moment 2879 falls on day 1, moment
        // 2880 on day 2.
        int64_t a = MomentFromSystemTime(start) / 1440, b = MomentFromSystemTime(finish) / 1440;
        if (b < a)
            std::swap(a, b);
        // Both ends belong to the range. With days 3 to 5 changed, a job on days 1 to 2 gives
        // S_FALSE and one on days 5 to 9 gives S_OK.
        return (b < m_changedFrom || a > m_changedTo) ? S_FALSE : S_OK;
    }

    // --- IData
    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override { return m_site.Set(site, cookie); }
    // From recognises another calendar by this ID and then casts it to this class, so no other
    // class may answer with it.
    HRESULT GetClassID(GUID* clsid) noexcept override { return common::Out(clsid, CLSID_CalendarSettings); }
    // The stream holds the model as one block.
    HRESULT Load(IStream* stream) noexcept override
    {
        if (!stream)
            return E_INVALIDARG;
        return common::Guarded([&] {
            std::vector<uint8_t> bytes;
            HRESULT hr = common::ReadBlock(stream, bytes);
            if (FAILED(hr))
                return hr;
            std::string error;
            if (!m_model.Load(bytes.data(), bytes.size(), &error))
                return kv::SetError(STG_E_DOCFILECORRUPT, IData::iid, kv::FromUtf8("calendar: " + error));
            // A loaded calendar is the new starting point: no day counts as changed and the site
            // is not told. It is marked for the undo buffer all the same, so the next checkpoint
            // records it.
            m_changedFrom = m_changedTo = -1;
            m_undo.modified = true;
            return S_OK;
        });
    }
    HRESULT Save(IStream* stream) noexcept override
    {
        if (!stream)
            return E_INVALIDARG;
        return common::Guarded([&] { return common::WriteBlock(stream, m_model.Save()); });
    }

    // --- _IData: a calendar has no scalar value; its text names it.
    HRESULT get_Value(VARIANT* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        // The variant is an out parameter: whatever it held is overwritten, not freed.
        VariantInit(v);
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocString(kText);
        return v->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Value(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT get_Int(int* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        *v = 0;
        return S_OK;
    }
    HRESULT put_Int(int) noexcept override { return E_NOTIMPL; }
    HRESULT get_Double(double* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        *v = 0;
        return S_OK;
    }
    HRESULT put_Double(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_String(BSTR* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        *v = SysAllocString(kText);
        return *v ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        *v = kTypeID;
        return S_OK;
    }
    // Compares the models only; site, undo state and change range play no part. A null or foreign
    // object is simply not equal, with S_OK.
    HRESULT IsEqual(_IData* other, VARIANT_BOOL* result) noexcept override
    {
        if (!result)
            return E_POINTER;
        *result = VARIANT_FALSE;
        CCalendarData* o = From(other);
        if (o && o->m_model == m_model)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT CopyTo(_IData* target) noexcept override
    {
        CCalendarData* o = From(target);
        if (!o)
            return E_INVALIDARG;
        // The copy may run out of memory, and an exception must not leave a noexcept method. The
        // target is marked and its site told only once its model has been replaced.
        HRESULT hr = common::Guarded([&] {
            o->m_model = m_model;
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
        o->m_undo.modified = true;
        o->Changed(kAllDays, kAllDays);
        return S_OK;
    }
    HRESULT Clone(_IData** clone) noexcept override
    {
        if (!clone)
            return E_POINTER;
        *clone = nullptr;
        CCalendarData* copy = nullptr;
        HRESULT hr = kv::CreateObject(&copy);
        if (FAILED(hr))
            return hr;
        // Only the model is copied. The clone starts with no site, a fresh undo slot and an empty
        // change range.
        copy->m_model = m_model;
        *clone = static_cast<_IData*>(copy);
        return S_OK;
    }
    HRESULT ForceRecalc() noexcept override
    {
        // The model stays as it is, so the undo record is not marked. The site is told, and
        // CheckJob reports every job as touched until the flag is cleared.
        Changed(kAllDays, kAllDays);
        return S_OK;
    }

    // --- IPersistUndo: the whole model is the record, as in the stream.
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override { return m_undo.GetID(buffer, id); }
    HRESULT SetUndoID(int id) noexcept override { return m_undo.SetID(id); }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override
    {
        // Later checkpoints ask only for what changed; an unchanged calendar
        // writes nothing and says so (S_FALSE), or it would add a step of its
        // own to every one of them.
        return m_undo.SaveBlock(
            buffer, flags,
            [&](std::vector<uint8_t>& bytes) {
                // The same bytes as Save puts in the stream, so LoadUndo can give them to the
                // model's own Load.
                bytes = m_model.Save();
                return S_OK;
            },
            S_FALSE);
    }
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override
    {
        return m_undo.LoadBlock(storage, flags, [&](const std::vector<uint8_t>& bytes) {
            if (!m_model.Load(bytes.data(), bytes.size()))
                return STG_E_DOCFILECORRUPT;
            // The restored model is written again at the next checkpoint.
            m_undo.modified = true;
            Changed(kAllDays, kAllDays);
            return S_OK;
        });
    }

    static std::span<const kv::DispMember> DispTable()
    {
        // Static, because the span returned points into it. Get and put of a property share one
        // ID. IsEqual and Clone, whose last parameter is their answer, use DispMethodRet; CopyTo
        // and ForceRecalc have no such answer and use DispMethod.
        static const kv::DispMember table[] = {
            kv::DispGet<CCalendarData, &CCalendarData::get_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispPut<CCalendarData, &CCalendarData::put_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispGet<CCalendarData, &CCalendarData::get_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispPut<CCalendarData, &CCalendarData::put_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispGet<CCalendarData, &CCalendarData::get_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispPut<CCalendarData, &CCalendarData::put_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispGet<CCalendarData, &CCalendarData::get_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispPut<CCalendarData, &CCalendarData::put_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispGet<CCalendarData, &CCalendarData::get_type>(DISPID_IDATA_TYPE, u"type"),
            kv::DispMethodRet<CCalendarData, &CCalendarData::IsEqual>(DISPID_IDATA_ISEQUAL, u"IsEqual"),
            kv::DispMethod<CCalendarData, &CCalendarData::CopyTo>(DISPID_IDATA_COPYTO, u"CopyTo"),
            kv::DispMethodRet<CCalendarData, &CCalendarData::Clone>(DISPID_IDATA_CLONE, u"Clone"),
            kv::DispMethod<CCalendarData, &CCalendarData::ForceRecalc>(DISPID_IDATA_FORCERECALC, u"ForceRecalc"),
        };
        return table;
    }

protected:
    ~CCalendarData() override = default;

private:
    // What get_Value and get_String answer for any calendar, whatever it holds.
    static constexpr const char16_t* kText = u"Календарь";

    // Gives the object behind an interface pointer, or null if it is not a calendar of this class.
    // The pointer carries no reference of its own, so it is good only while the caller's p is
    // held.
    static CCalendarData* From(IUnknown* p)
    {
        if (!p)
            return nullptr;
        // Only our own class is comparable: ask for the calendar face and
        // check the class ID before trusting the object.
        kv::ComPtr<IData> data;
        GUID clsid{};
        if (p->QueryInterface(IData::iid, data.PutVoid()) != S_OK || FAILED(data->GetClassID(&clsid)) ||
            clsid != CLSID_CalendarSettings)
            return nullptr;
        // The cast has to start from a base whose type is known. The class has many interface
        // bases, and p may point at any of them.
        kv::ComPtr<ICalendarSettings> cal;
        if (p->QueryInterface(ICalendarSettings::iid, cal.PutVoid()) != S_OK)
            return nullptr;
        return static_cast<CCalendarData*>(cal.Get());
    }

    static HRESULT Answer(PlaceResult r, PLACE_JOB_STRUCT* p, int64_t start, int64_t finish) noexcept
    {
        // A placement that falls before the project's start is still written out, so the caller
        // can show it; S_FALSE then tells it apart from a good one.
        if (r == PlaceResult::Ok || r == PlaceResult::BeforeProjectStart) {
            p->start = SystemTimeFromMoment(start);
            p->finish = SystemTimeFromMoment(finish);
        }
        return Answer(r);
    }
    static HRESULT Answer(PlaceResult r) noexcept
    {
        switch (r) {
        case PlaceResult::Ok:
            return S_OK;
        case PlaceResult::BeforeProjectStart:
            return S_FALSE;
        case PlaceResult::NoWorkingTime:
            return kv::SetError(E_FAIL, ICalendarSettings::iid,
                                u"В календаре нет рабочего времени, чтобы разместить работу.");
        case PlaceResult::BadArgument:
            // Leaves the switch for the common E_INVALIDARG below, without error text.
            break;
        }
        return E_INVALIDARG;
    }

    // The one way in for changes to the model. f answers S_OK when it changed something, S_FALSE
    // when there was nothing to do, or an error. from and to are the first and last day touched,
    // kAllDays twice for everything, or -1 for no day.
    template <class F>
    HRESULT Edit(int64_t from, int64_t to, F&& f, bool notify = true) noexcept
    {
        HRESULT hr = common::Guarded(f);
        // Compared with S_OK rather than tested by SUCCEEDED, because S_FALSE also succeeds.
        // Otherwise adding a known line would put an empty step into the undo record.
        if (hr == S_OK) {
            m_undo.modified = true;
            if (from >= 0 && notify)
                Changed(from, to);
        }
        return hr;
    }

    void Changed(int64_t from, int64_t to)
    {
        if (from >= 0) {
            // Once everything has changed, a single day cannot narrow that again; only clearing
            // the flag or loading a model does.
            if (from == kAllDays || m_changedFrom == kAllDays) {
                m_changedFrom = m_changedTo = kAllDays;
            } else {
                // The range grows to cover both changes. From -1, a change on day 100 gives 100 to
                // 100, and one on day 105 then gives 100 to 105. The days between count as changed
                // too: CheckJob may report too much, but not too little.
                m_changedFrom = m_changedFrom < 0 ? from : std::min(m_changedFrom, from);
                m_changedTo = std::max(m_changedTo, to);
            }
        }
        // Told last, so that a site which calls CheckJob in return sees the new range. The cast
        // picks one of the several interface bases.
        m_site.Tell(static_cast<_IData*>(this));
    }

    CalendarModel m_model;
    common::DataSite m_site;
    // Holds the record's ID and whether the model must be written at the next checkpoint.
    common::UndoSlot m_undo;
    // First and last changed day, both included. Both are -1 when nothing has changed and kAllDays
    // when everything has.
    int64_t m_changedFrom = -1, m_changedTo = -1;
};

}  // namespace

// The class object also tells the data type's ID and name.
HRESULT GetCalendarClassObject(REFIID riid, void** ppv) noexcept
{
    return common::DataClassObject<CCalendarData>(riid, ppv);
}

}  // namespace kvcal
