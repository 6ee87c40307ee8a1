// The job line's fields as its stream and its undo record carry them: one
// list of fields, walked by the stream's writer and reader and by the undo
// record's writer and reader. The two records share the order of their common
// fields; the few differences are marked where they fall. Included by the
// stream and the undo code only.
#pragma once

#include "JobLine.h"

#include "line/StreamIO.h"
#include "line/UndoIO.h"

#include <cstring>
#include <new>

#define JL_TRY(expr)                \
    do {                            \
        const HRESULT hr_ = (expr); \
        if (FAILED(hr_))            \
            return hr_;             \
    } while (0)

namespace brask {

// Written by this version; the readers take versions 0 to 15 of either record.
inline constexpr uint8_t kJobLineRecordVersion = 15;

// Longest text the stream reader accepts, in UTF-16 units.
inline constexpr int32_t kMaxStreamTextUnits = 0x800000;
// An idle period in the stream: two 16-byte records and a 4-byte type.
inline constexpr uint64_t kIdlePeriodStreamBytes = 36;
// Most idle periods an undo record may hold.
inline constexpr int32_t kMaxUndoIdlePeriods = 0x100000;

enum class JobLineRecord { Stream, Undo };

// The four walkers of the field list. Writers take the members by value,
// readers by reference; the field list calls both the same way.
class CStreamFieldWriter {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Stream;
    static constexpr bool kReading = false;
    explicit CStreamFieldWriter(IStream* s) noexcept : m_s(s), m_w(s) {}
    ostrel::CStreamWriter& Stream() noexcept { return m_w; }
    HRESULT U8(uint8_t v) noexcept { return m_w.U8(v); }
    HRESULT I32(int32_t v) noexcept { return m_w.I32(v); }
    HRESULT Double(double v) noexcept { return m_w.Double(v); }
    HRESULT Guid(const GUID& g) noexcept { return m_w.Guid(g); }
    HRESULT Record(const SYSTEMTIME& st) noexcept { return m_w.SystemTime(st); }
    HRESULT Text(const std::u16string& s) noexcept { return m_w.CountedText(s); }
    HRESULT IdlePeriodCount(int32_t n) noexcept { return m_w.I32(n); }
    // A held data object writes itself into the stream.
    HRESULT Held(IUnknown* held) noexcept
    {
        kv::ComPtr<IPersistMemberData> persist;
        if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
            return E_FAIL;
        return persist->Save(m_s);
    }

private:
    IStream* m_s;
    ostrel::CStreamWriter m_w;
};

class CStreamFieldReader {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Stream;
    static constexpr bool kReading = true;
    explicit CStreamFieldReader(IStream* s) noexcept : m_s(s), m_r(s) {}
    ostrel::CStreamReader& Stream() noexcept { return m_r; }
    HRESULT U8(uint8_t& v) noexcept { return m_r.U8(v); }
    HRESULT I32(int32_t& v) noexcept { return m_r.I32(v); }
    HRESULT Double(double& v) noexcept { return m_r.Double(v); }
    HRESULT Guid(GUID& g) noexcept { return m_r.Guid(g); }
    HRESULT Record(SYSTEMTIME& st) noexcept { return m_r.SystemTime(st); }
    HRESULT Text(std::u16string& s) noexcept { return m_r.CountedText(s, kMaxStreamTextUnits); }
    HRESULT IdlePeriodCount(int32_t& n) noexcept { return m_r.Count(n, kIdlePeriodStreamBytes); }
    HRESULT Held(IUnknown* held) noexcept
    {
        kv::ComPtr<IPersistMemberData> persist;
        if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
            return E_FAIL;
        return persist->Load(m_s);
    }

private:
    IStream* m_s;
    ostrel::CStreamReader m_r;
};

class CUndoFieldWriter {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Undo;
    static constexpr bool kReading = false;
    explicit CUndoFieldWriter(IUndoBuffer* b) noexcept : m_w(b) {}
    ostrel::CUndoWriter& Buffer() noexcept { return m_w; }
    HRESULT U8(uint8_t v) noexcept { return m_w.U8(v); }
    HRESULT I32(int32_t v) noexcept { return m_w.I32(v); }
    HRESULT Double(double v) noexcept { return m_w.Double(v); }
    HRESULT Guid(const GUID& g) noexcept { return m_w.Guid(g); }
    HRESULT Record(const SYSTEMTIME& st) noexcept { return m_w.SystemTime(st); }
    HRESULT Text(const std::u16string& s) noexcept { return m_w.Text(s); }
    HRESULT IdlePeriodCount(int32_t n) noexcept { return m_w.I32(n); }

private:
    ostrel::CUndoWriter m_w;
};

class CUndoFieldReader {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Undo;
    static constexpr bool kReading = true;
    explicit CUndoFieldReader(IUndoBuffer* b) noexcept : m_r(b) {}
    ostrel::CUndoReader& Buffer() noexcept { return m_r; }
    HRESULT U8(uint8_t& v) noexcept { return m_r.U8(v); }
    HRESULT I32(int32_t& v) noexcept { return m_r.I32(v); }
    HRESULT Double(double& v) noexcept { return m_r.Double(v); }
    HRESULT Guid(GUID& g) noexcept { return m_r.Guid(g); }
    HRESULT Record(SYSTEMTIME& st) noexcept { return m_r.SystemTime(st); }
    HRESULT Text(std::u16string& s) noexcept { return m_r.Text(s); }
    HRESULT IdlePeriodCount(int32_t& n) noexcept { return m_r.Count(n, kMaxUndoIdlePeriods); }

private:
    ostrel::CUndoReader m_r;
};

// ---------------------------------------------------------------------------
// The field list. A writer walks it with the current version and takes every
// branch; a reader walks it with the version it read, and the fields an older
// version lacks keep their values or take their defaults as marked.

// From the version to the conflict type: everything before the stream's
// sub-lines.
template <class Ar>
HRESULT CJobLine::TransferLeadingFields(Ar& ar, uint8_t& v) noexcept
{
    constexpr bool stream = Ar::kRecord == JobLineRecord::Stream;
    JL_TRY(ar.U8(v));
    GUID id = m_LineID;
    JL_TRY(ar.Guid(id));
    if constexpr (Ar::kReading)
        SetID(id);
    JL_TRY(ar.Text(m_Number));
    JL_TRY(ar.Text(m_Code));
    JL_TRY(ar.Text(m_Name));
    JL_TRY(ar.Double(m_Volume));
    JL_TRY(ar.Text(m_Unit));
    JL_TRY(ar.Record(m_DurationTime));
    JL_TRY(ar.Text(m_Duration));
    JL_TRY(ar.Record(m_StartDate));
    JL_TRY(ar.Record(m_FinishDate));
    JL_TRY(ar.Record(m_StartDateEarly));
    JL_TRY(ar.Record(m_StartDateLate));
    JL_TRY(ar.Record(m_FinishDateEarly));
    JL_TRY(ar.Record(m_FinishDateLate));
    JL_TRY(ar.U8(m_Critical));
    JL_TRY(ar.U8(m_Isolated));
    JL_TRY(ar.Double(m_Cost));
    JL_TRY(ar.Double(m_CostMaterials));
    JL_TRY(ar.Double(m_CostMachines));
    JL_TRY(ar.Double(m_CostWage));
    JL_TRY(ar.Double(m_CostWageMach));
    JL_TRY(ar.I32(m_BrigadesQuantity));
    JL_TRY(ar.I32(m_MachinesQuantity));
    if constexpr (stream) {
        // The stream has two 8-byte blocks here: brigades and machines, then
        // machines again and the low half of the labour's bit pattern. The
        // reader passes over the second block.
        uint64_t labourBits = 0;
        static_assert(sizeof(labourBits) == sizeof(m_Labour));
        std::memcpy(&labourBits, &m_Labour, 8);
        int32_t machinesAgain = m_MachinesQuantity;
        int32_t labourLow = int32_t(uint32_t(labourBits & 0xFFFFFFFFu));
        JL_TRY(ar.I32(machinesAgain));
        JL_TRY(ar.I32(labourLow));
    }
    JL_TRY(ar.Double(m_Labour));
    JL_TRY(ar.Double(m_LabourMach));
    JL_TRY(ar.Double(m_Production));
    // The undo record keeps the minute text with the setters' values at its end.
    if (stream && v >= 7)
        JL_TRY(ar.Text(m_DurationMinute));
    JL_TRY(ar.Guid(m_Guid));
    if (v == 1)
        JL_TRY(TransferIdlePeriods(ar));
    if (v == 2 || v == 3 || v >= 5) {
        JL_TRY(ar.I32(m_DurationCalcType));
        JL_TRY(ar.Record(m_Delay));
        if constexpr (stream && Ar::kReading) {
            // The stream keeps the delay's record only; its text is shown again from it.
            try {
                m_DelayText = DelayTextOf(m_Delay);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
    } else {
        m_DurationCalcType = 1;
    }
    if (v == 3 || v >= 5)
        JL_TRY(ar.I32(m_Side));
    else
        m_Side = JS_EARLY;
    if (v >= 4) {
        JL_TRY(ar.I32(m_MileStone));
        JL_TRY(ar.Record(m_ConstraintDate));
    } else {
        m_MileStone = 0;
        m_ConstraintDate = SYSTEMTIME{};
    }
    if (v >= 6)
        JL_TRY(ar.I32(m_ConflictType));
    else
        m_ConflictType = CT_NONE;
    return S_OK;
}

// From the comment to the end: everything after the stream's sub-lines, and
// everything before the undo record's.
template <class Ar>
HRESULT CJobLine::TransferTrailingFields(Ar& ar, uint8_t v) noexcept
{
    constexpr bool stream = Ar::kRecord == JobLineRecord::Stream;
    if (v >= 8)
        JL_TRY(ar.Text(m_Comment));
    if (v >= 9) {
        JL_TRY(ar.I32(m_SlackDays));
        JL_TRY(ar.I32(m_TotalSlackDays));
        JL_TRY(ar.Text(m_Slack));
        JL_TRY(ar.Text(m_TotalSlack));
        JL_TRY(ar.I32(m_Visible));
    }
    if (v >= 10)
        JL_TRY(ar.Double(m_UsersCost));
    // The undo record keeps the calendar settings with the setters' values at its end.
    if (stream && v >= 11)
        JL_TRY(ar.Text(m_CalendarSettings));
    if (v >= 12) {
        JL_TRY(ar.Double(m_PerformedVolume));
        JL_TRY(ar.Double(m_CompletionPer));
        JL_TRY(ar.Record(m_PerformedDurationTime));
        JL_TRY(ar.Text(m_PerformedDuration));
        JL_TRY(ar.Double(m_PerformedCost));
        JL_TRY(ar.Double(m_ResidualVolume));
        JL_TRY(ar.Double(m_ResidualCost));
        JL_TRY(ar.Record(m_ResidualDurationTime));
        JL_TRY(ar.Text(m_ResidualDuration));
        JL_TRY(ar.Record(m_ActualStartDate));
        JL_TRY(ar.Record(m_ActualFinishDate));
        JL_TRY(ar.I32(m_VolumeCalcType));
        JL_TRY(ar.I32(m_PerformedMinutes));
        JL_TRY(ar.Record(m_BaseStartDate));
        JL_TRY(ar.Record(m_StartDateDeviationTime));
        JL_TRY(ar.Text(m_StartDateDeviation));
        JL_TRY(ar.Record(m_BaseFinishDate));
        JL_TRY(ar.Record(m_FinishDateDeviationTime));
        JL_TRY(ar.Text(m_FinishDateDeviation));
        JL_TRY(ar.Record(m_BaseDurationTime));
        JL_TRY(ar.Text(m_BaseDuration));
        JL_TRY(ar.Record(m_DurationDeviationTime));
        JL_TRY(ar.Text(m_DurationDeviation));
        JL_TRY(ar.Double(m_BaseCost));
        JL_TRY(ar.Double(m_CostDeviation));
        JL_TRY(ar.Double(m_BaseVolume));
        JL_TRY(ar.Double(m_VolumeDeviation));
        JL_TRY(ar.I32(m_PerformedMinutes));
        // The day cost distribution travels in the stream only; undo leaves it as it is.
        if constexpr (stream)
            JL_TRY(ar.Held(m_pDaysCostDistribution.Get()));
        JL_TRY(ar.Text(m_WorkType));
        JL_TRY(ar.Guid(m_BaseLineID));
        JL_TRY(ar.Record(m_ReportDate));
        for (double& d : m_Performance)
            JL_TRY(ar.Double(d));
        if constexpr (stream) {
            // The stream keeps the filter flag's low byte only.
            uint8_t filter = uint8_t(m_SelectingFilterFlag & 0xFF);
            JL_TRY(ar.U8(filter));
            if constexpr (Ar::kReading)
                m_SelectingFilterFlag = filter;
            JL_TRY(ar.Text(m_Description));
        }
        JL_TRY(ar.Text(m_Performer));
    }
    if (v >= 13) {
        JL_TRY(ar.Double(m_ContractPriceShare));
        for (std::u16string& t : m_Texts)
            JL_TRY(ar.Text(t));
    }
    if (v >= 14)
        JL_TRY(ar.Text(m_AltCode));
    if (v >= 15) {
        if constexpr (!stream) {
            // The values the setters change that the common fields leave out.
            JL_TRY(ar.Text(m_DurationMinute));
            JL_TRY(ar.Text(m_CalendarSettings));
            JL_TRY(ar.Record(m_PerformedFinishDate));
            JL_TRY(ar.I32(m_SelectingFilterFlag));
            JL_TRY(ar.Text(m_Description));
            JL_TRY(ar.Text(m_DelayText));
        }
        JL_TRY(ar.I32(m_lOuterJob));
        JL_TRY(ar.Text(m_OuterJobFilePath));
        JL_TRY(ar.Guid(m_OuterFormGuid));
        JL_TRY(ar.Guid(m_OuterJobGuid));
        if constexpr (!stream)
            JL_TRY(TransferIdlePeriods(ar));
    } else if (stream) {
        // An older stream has no outer-job link; an older undo record leaves it as it is.
        m_lOuterJob = 0;
        m_OuterJobFilePath.clear();
        m_OuterFormGuid = GUID_NULL;
        m_OuterJobGuid = GUID_NULL;
    }
    return S_OK;
}

// A count, then each period's start, finish and type.
template <class Ar>
HRESULT CJobLine::TransferIdlePeriods(Ar& ar) noexcept
{
    int32_t count = int32_t(m_IdleTimes.size());
    JL_TRY(ar.IdlePeriodCount(count));
    std::vector<SIdlePeriod> read;
    if constexpr (Ar::kReading) {
        try {
            read.resize(size_t(count));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    for (SIdlePeriod& p : Ar::kReading ? read : m_IdleTimes) {
        JL_TRY(ar.Record(p.start));
        JL_TRY(ar.Record(p.finish));
        JL_TRY(ar.I32(p.type));
    }
    if constexpr (Ar::kReading)
        m_IdleTimes = std::move(read);
    return S_OK;
}

}  // namespace brask
