// The job line's fields as its stream and its undo record carry them: one
// list of fields, walked by the stream's writer and reader and by the undo
// record's writer and reader. The two records share the order of their common
// fields; the few differences are marked where they fall. Included by the
// stream and the undo code only.
#pragma once

#include "JobLine.h"

#include "common/Guarded.h"
#include "line/StreamIO.h"
#include "line/UndoIO.h"

#include <bit>
#include <cstring>
#include <new>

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

// A text read whole, taken by its member (a repeated one shared).
inline HRESULT Assign(ostrel::CCompactText& member, std::u16string_view text) noexcept
{
    return common::Guarded([&] {
        member.assign_shared(text);
        return S_OK;
    });
}

// The four walkers of the field list. Writers take the members by value,
// readers by reference; the field list calls both the same way.
class CStreamFieldWriter {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Stream;
    static constexpr bool kReading = false;
    explicit CStreamFieldWriter(IStream* s) noexcept : m_w(s) {}
    ostrel::CStreamWriter& Stream() noexcept { return m_w; }
    [[gnu::always_inline]] HRESULT U8(uint8_t v) noexcept { return m_w.U8(v); }
    [[gnu::always_inline]] HRESULT I32(int32_t v) noexcept { return m_w.I32(v); }
    [[gnu::always_inline]] HRESULT Double(double v) noexcept { return m_w.Double(v); }
    [[gnu::always_inline]] HRESULT Guid(const GUID& g) noexcept { return m_w.Guid(g); }
    [[gnu::always_inline]] HRESULT Record(const SYSTEMTIME& st) noexcept { return m_w.SystemTime(st); }
    [[gnu::always_inline]] HRESULT Text(std::u16string_view s) noexcept { return m_w.CountedText(s); }
    [[gnu::always_inline]] HRESULT IdlePeriodCount(int32_t n) noexcept { return m_w.I32(n); }
    // Numbers in a row, each as Double writes it, in one piece.
    template <size_t N>
    [[gnu::always_inline]] HRESULT Doubles(const double (&values)[N]) noexcept
    {
        static_assert(std::endian::native == std::endian::little);
        return m_w.Bytes(values, ULONG(sizeof values));
    }
    // A held data object writes itself between the fields.
    HRESULT Held(IUnknown* held) noexcept
    {
        kv::ComPtr<IPersistMemberData> persist;
        if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
            return E_FAIL;
        return persist->Save(m_w.AsStream());
    }

private:
    ostrel::CStreamWriter m_w;
};

class CStreamFieldReader {
public:
    static constexpr JobLineRecord kRecord = JobLineRecord::Stream;
    static constexpr bool kReading = true;
    explicit CStreamFieldReader(IStream* s) noexcept : m_r(s) {}
    ostrel::CStreamReader& Reader() noexcept { return m_r; }
    // The fixed-size fields are read where the job line's fields are listed.
    [[gnu::always_inline]] HRESULT U8(uint8_t& v) noexcept { return m_r.U8(v); }
    [[gnu::always_inline]] HRESULT I32(int32_t& v) noexcept { return m_r.I32(v); }
    [[gnu::always_inline]] HRESULT Double(double& v) noexcept { return m_r.Double(v); }
    [[gnu::always_inline]] HRESULT Guid(GUID& g) noexcept { return m_r.Guid(g); }
    [[gnu::always_inline]] HRESULT Record(SYSTEMTIME& st) noexcept { return m_r.SystemTime(st); }
    // A text of up to seven units (most of a job line's thirty) that the
    // bytes lent hold with its count is laid out where it lies, in the
    // field list's own walk; any other is read by LongerText.
    [[gnu::always_inline]] HRESULT Text(ostrel::CCompactText& s) noexcept
    {
        constexpr ULONG kLaidBytes = 4 + ostrel::CCompactText::kLaidUnits * 2;
        const uint8_t* lent = nullptr;
        ULONG count = 0;
        if (m_r.Lend(kLaidBytes, lent, count) && count >= kLaidBytes) {
            uint32_t n = 0;
            std::memcpy(&n, lent, 4);
            if (n <= ostrel::CCompactText::kLaidUnits) {
                s.assign_laid(lent + 4, n);
                m_r.Skip(4 + n * 2);
                return S_OK;
            }
        }
        return LongerText(s);
    }
    [[gnu::noinline]] HRESULT LongerText(ostrel::CCompactText& s) noexcept
    {
        // A text that the stream lends whole with its count is taken from
        // where it lies; any other is read into a string first.
        constexpr ULONG kMostLentUnits = 64;
        const uint8_t* lent = nullptr;
        ULONG count = 0;
        if (m_r.Lend(4 + kMostLentUnits * 2, lent, count) && count >= 4) {
            int32_t n = 0;
            std::memcpy(&n, lent, 4);
            if (n >= 0 && n <= int32_t(kMostLentUnits) && count >= 4 + ULONG(n) * 2) {
                char16_t units[kMostLentUnits];
                std::memcpy(units, lent + 4, size_t(n) * 2);
                m_r.Skip(4 + ULONG(n) * 2);
                return Assign(s, std::u16string_view(units, size_t(n)));
            }
        }
        HRESULT hr = m_r.CountedText(m_text, kMaxStreamTextUnits);
        return FAILED(hr) ? hr : Assign(s, m_text);
    }
    HRESULT IdlePeriodCount(int32_t& n) noexcept { return m_r.Count(n, kIdlePeriodStreamBytes); }
    HRESULT Held(IUnknown* held) noexcept
    {
        kv::ComPtr<IPersistMemberData> persist;
        if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
            return E_FAIL;
        return persist->Load(m_r.Stream());
    }

private:
    ostrel::CStreamReader m_r;
    std::u16string m_text;  // each text as read, before the member takes it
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
    HRESULT Text(const ostrel::CCompactText& s) noexcept { return m_w.Text(s.c_str()); }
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
    HRESULT Text(ostrel::CCompactText& s) noexcept
    {
        HRESULT hr = m_r.Text(m_text);
        return FAILED(hr) ? hr : Assign(s, m_text);
    }
    HRESULT IdlePeriodCount(int32_t& n) noexcept { return m_r.Count(n, kMaxUndoIdlePeriods); }

private:
    ostrel::CUndoReader m_r;
    std::u16string m_text;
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
    KV_TRY(ar.U8(v));
    GUID id = m_LineID;
    KV_TRY(ar.Guid(id));
    if constexpr (Ar::kReading)
        SetID(id);
    KV_TRY(ar.Text(m_Number));
    KV_TRY(ar.Text(m_Code));
    KV_TRY(ar.Text(m_Name));
    KV_TRY(ar.Double(m_Volume));
    KV_TRY(ar.Text(m_Unit));
    KV_TRY(ar.Record(m_DurationTime));
    KV_TRY(ar.Text(m_Duration));
    KV_TRY(ar.Record(m_StartDate));
    KV_TRY(ar.Record(m_FinishDate));
    KV_TRY(ar.Record(m_StartDateEarly));
    KV_TRY(ar.Record(m_StartDateLate));
    KV_TRY(ar.Record(m_FinishDateEarly));
    KV_TRY(ar.Record(m_FinishDateLate));
    KV_TRY(ar.U8(m_Critical));
    KV_TRY(ar.U8(m_Isolated));
    KV_TRY(ar.Double(m_Cost));
    KV_TRY(ar.Double(m_CostMaterials));
    KV_TRY(ar.Double(m_CostMachines));
    KV_TRY(ar.Double(m_CostWage));
    KV_TRY(ar.Double(m_CostWageMach));
    KV_TRY(ar.I32(m_BrigadesQuantity));
    KV_TRY(ar.I32(m_MachinesQuantity));
    if constexpr (stream) {
        // The stream has two 8-byte blocks here: brigades and machines, then
        // machines again and the low half of the labour's bit pattern. The
        // reader passes over the second block.
        uint64_t labourBits = 0;
        static_assert(sizeof(labourBits) == sizeof(m_Labour));
        std::memcpy(&labourBits, &m_Labour, 8);
        int32_t machinesAgain = m_MachinesQuantity;
        int32_t labourLow = int32_t(uint32_t(labourBits & 0xFFFFFFFFu));
        KV_TRY(ar.I32(machinesAgain));
        KV_TRY(ar.I32(labourLow));
    }
    KV_TRY(ar.Double(m_Labour));
    KV_TRY(ar.Double(m_LabourMach));
    KV_TRY(ar.Double(m_Production));
    // The undo record keeps the minute text with the setters' values at its end.
    if (stream && v >= 7)
        KV_TRY(ar.Text(m_DurationMinute));
    KV_TRY(ar.Guid(m_Guid));
    if (v == 1)
        KV_TRY(TransferIdlePeriods(ar));
    if (v == 2 || v == 3 || v >= 5) {
        KV_TRY(ar.I32(m_DurationCalcType));
        KV_TRY(ar.Record(m_Delay));
        if constexpr (stream && Ar::kReading) {
            // The stream keeps the delay's record only; its text is shown again from it.
            KV_TRY(common::Guarded([&] {
                m_DelayText = DelayTextOf(m_Delay);
                return S_OK;
            }));
        }
    } else {
        m_DurationCalcType = 1;
    }
    if (v == 3 || v >= 5)
        KV_TRY(ar.I32(m_Side));
    else
        m_Side = JS_EARLY;
    if (v >= 4) {
        KV_TRY(ar.I32(m_MileStone));
        KV_TRY(ar.Record(m_ConstraintDate));
    } else {
        m_MileStone = 0;
        m_ConstraintDate = SYSTEMTIME{};
    }
    if (v >= 6)
        KV_TRY(ar.I32(m_ConflictType));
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
    // A reader reads the rarely set fields into the line's record, made for
    // the read and let go again when it holds only the defaults.
    struct SDropRareAfterRead {
        CJobLine* line;
        ~SDropRareAfterRead()
        {
            if (line)
                line->DropRareIfDefault();
        }
    } dropAfterRead{Ar::kReading ? this : nullptr};
    if constexpr (Ar::kReading)
        KV_TRY(MakeRare());
    auto& rare = [this]() -> decltype(auto) {
        if constexpr (Ar::kReading)
            return (*m_pRare);
        else
            return Rare();
    }();
    if (v >= 8)
        KV_TRY(ar.Text(m_Comment));
    if (v >= 9) {
        KV_TRY(ar.I32(m_SlackDays));
        KV_TRY(ar.I32(m_TotalSlackDays));
        KV_TRY(ar.Text(m_Slack));
        KV_TRY(ar.Text(m_TotalSlack));
        KV_TRY(ar.I32(m_Visible));
    }
    if (v >= 10)
        KV_TRY(ar.Double(rare.m_UsersCost));
    // The undo record keeps the calendar settings with the setters' values at its end.
    if (stream && v >= 11)
        KV_TRY(ar.Text(m_CalendarSettings));
    if (v >= 12) {
        KV_TRY(ar.Double(rare.m_PerformedVolume));
        KV_TRY(ar.Double(m_CompletionPer));
        KV_TRY(ar.Record(m_PerformedDurationTime));
        KV_TRY(ar.Text(m_PerformedDuration));
        KV_TRY(ar.Double(rare.m_PerformedCost));
        KV_TRY(ar.Double(m_ResidualVolume));
        KV_TRY(ar.Double(m_ResidualCost));
        KV_TRY(ar.Record(m_ResidualDurationTime));
        KV_TRY(ar.Text(m_ResidualDuration));
        KV_TRY(ar.Record(rare.m_ActualStartDate));
        KV_TRY(ar.Record(rare.m_ActualFinishDate));
        KV_TRY(ar.I32(m_VolumeCalcType));
        KV_TRY(ar.I32(m_PerformedMinutes));
        KV_TRY(ar.Record(rare.m_BaseStartDate));
        KV_TRY(ar.Record(rare.m_StartDateDeviationTime));
        KV_TRY(ar.Text(rare.m_StartDateDeviation));
        KV_TRY(ar.Record(rare.m_BaseFinishDate));
        KV_TRY(ar.Record(rare.m_FinishDateDeviationTime));
        KV_TRY(ar.Text(rare.m_FinishDateDeviation));
        KV_TRY(ar.Record(rare.m_BaseDurationTime));
        KV_TRY(ar.Text(rare.m_BaseDuration));
        KV_TRY(ar.Record(rare.m_DurationDeviationTime));
        KV_TRY(ar.Text(rare.m_DurationDeviation));
        KV_TRY(ar.Double(rare.m_BaseCost));
        KV_TRY(ar.Double(rare.m_CostDeviation));
        KV_TRY(ar.Double(rare.m_BaseVolume));
        KV_TRY(ar.Double(rare.m_VolumeDeviation));
        KV_TRY(ar.I32(m_PerformedMinutes));
        // The day cost distribution travels in the stream only; undo leaves it as it is.
        if constexpr (stream)
            KV_TRY(ar.Held(m_pDaysCostDistribution.Get()));
        KV_TRY(ar.Text(m_WorkType));
        KV_TRY(ar.Guid(rare.m_BaseLineID));
        KV_TRY(ar.Record(m_ReportDate));
        if constexpr (Ar::kReading) {
            double values[CPerformanceValues::kCount] = {};
            for (double& d : values)
                KV_TRY(ar.Double(d));
            KV_TRY(common::Guarded([&] {
                m_Performance.Assign(values);
                return S_OK;
            }));
        } else {
            double values[CPerformanceValues::kCount];
            for (size_t i = 0; i < CPerformanceValues::kCount; ++i)
                values[i] = m_Performance[i];
            if constexpr (stream) {
                KV_TRY(ar.Doubles(values));
            } else {
                for (double d : values)
                    KV_TRY(ar.Double(d));
            }
        }
        if constexpr (stream) {
            // The stream keeps the filter flag's low byte only.
            uint8_t filter = uint8_t(m_SelectingFilterFlag & 0xFF);
            KV_TRY(ar.U8(filter));
            if constexpr (Ar::kReading)
                m_SelectingFilterFlag = filter;
            KV_TRY(ar.Text(rare.m_Description));
        }
        KV_TRY(ar.Text(rare.m_Performer));
    }
    if (v >= 13) {
        KV_TRY(ar.Double(m_ContractPriceShare));
        for (auto& t : rare.m_Texts)
            KV_TRY(ar.Text(t));
    }
    if (v >= 14)
        KV_TRY(ar.Text(rare.m_AltCode));
    if (v >= 15) {
        if constexpr (!stream) {
            // The values the setters change that the common fields leave out.
            KV_TRY(ar.Text(m_DurationMinute));
            KV_TRY(ar.Text(m_CalendarSettings));
            KV_TRY(ar.Record(m_PerformedFinishDate));
            KV_TRY(ar.I32(m_SelectingFilterFlag));
            KV_TRY(ar.Text(rare.m_Description));
            KV_TRY(ar.Text(m_DelayText));
        }
        KV_TRY(ar.I32(rare.m_lOuterJob));
        KV_TRY(ar.Text(rare.m_OuterJobFilePath));
        KV_TRY(ar.Guid(rare.m_OuterFormGuid));
        KV_TRY(ar.Guid(rare.m_OuterJobGuid));
        if constexpr (!stream)
            KV_TRY(TransferIdlePeriods(ar));
    } else if constexpr (stream && Ar::kReading) {
        // An older stream has no outer-job link; an older undo record leaves it as it is.
        rare.m_lOuterJob = 0;
        rare.m_OuterJobFilePath.clear();
        rare.m_OuterFormGuid = GUID_NULL;
        rare.m_OuterJobGuid = GUID_NULL;
    }
    return S_OK;
}

// A count, then each period's start, finish and type.
template <class Ar>
HRESULT CJobLine::TransferIdlePeriods(Ar& ar) noexcept
{
    const std::vector<SIdlePeriod>& periods = Rare().m_IdleTimes;
    int32_t count = int32_t(periods.size());
    KV_TRY(ar.IdlePeriodCount(count));
    if constexpr (Ar::kReading) {
        std::vector<SIdlePeriod> read;
        KV_TRY(common::Guarded([&] {
            read.resize(size_t(count));
            return S_OK;
        }));
        for (SIdlePeriod& p : read) {
            KV_TRY(ar.Record(p.start));
            KV_TRY(ar.Record(p.finish));
            KV_TRY(ar.I32(p.type));
        }
        // Within a read of the trailing fields the record is there already.
        if (m_pRare) {
            m_pRare->m_IdleTimes = std::move(read);
            return S_OK;
        }
        if (read.empty())
            return S_OK;
        return EditRare([&](SJobLineRare& r) {
            r.m_IdleTimes = std::move(read);
            return S_OK;
        });
    } else {
        for (const SIdlePeriod& p : periods) {
            KV_TRY(ar.Record(p.start));
            KV_TRY(ar.Record(p.finish));
            KV_TRY(ar.I32(p.type));
        }
        return S_OK;
    }
}

}  // namespace brask
