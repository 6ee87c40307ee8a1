// The job line stream, version 15 written, versions 0 to 15 read. An
// external format: every field in its place, little-endian, no padding.
#include "JobLine.h"

#include "StreamIO.h"

#include <cstring>

namespace brask {

namespace {

constexpr uint8_t kStreamVersion = 15;
// Deeper trees than this are taken for damage: each level of a stream nests
// a load call, and a crafted stream must not exhaust the stack.
constexpr int kMaxLoadDepth = 200;
thread_local int t_loadDepth = 0;

struct SDepthGuard {
    SDepthGuard() noexcept { ++t_loadDepth; }
    ~SDepthGuard() { --t_loadDepth; }
    bool TooDeep() const noexcept { return t_loadDepth > kMaxLoadDepth; }
};

#define JL_TRY(expr)                  \
    do {                              \
        const HRESULT hr_ = (expr);   \
        if (FAILED(hr_))              \
            return hr_;               \
    } while (0)

HRESULT SaveHeld(IUnknown* held, IStream* pStream) noexcept
{
    kv::ComPtr<IPersistMemberData> persist;
    if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
        return E_FAIL;
    return persist->Save(pStream);
}

HRESULT LoadHeld(IUnknown* held, IStream* pStream) noexcept
{
    kv::ComPtr<IPersistMemberData> persist;
    if (!held || held->QueryInterface(IPersistMemberData::iid, persist.PutVoid()) != S_OK)
        return E_FAIL;
    return persist->Load(pStream);
}

}  // namespace

HRESULT CJobLine::Save(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    // A sub-line count that the 16-bit field cannot hold would make the
    // stream unreadable: refuse before writing anything.
    if (m_SubLines.size() > 0xFFFF)
        return E_FAIL;
    CStreamWriter w(pStream);
    JL_TRY(w.U8(kStreamVersion));
    JL_TRY(w.Guid(m_ID));
    JL_TRY(w.Text(m_Number));
    JL_TRY(w.Text(m_Code));
    JL_TRY(w.Text(m_Name));
    JL_TRY(w.Double(m_Volume));
    JL_TRY(w.Text(m_Unit));
    JL_TRY(w.Record(m_DurationTime));
    JL_TRY(w.Text(m_Duration));
    JL_TRY(w.Record(m_StartDate));
    JL_TRY(w.Record(m_FinishDate));
    JL_TRY(w.Record(m_StartDateEarly));
    JL_TRY(w.Record(m_StartDateLate));
    JL_TRY(w.Record(m_FinishDateEarly));
    JL_TRY(w.Record(m_FinishDateLate));
    JL_TRY(w.U8(m_Critical));
    JL_TRY(w.U8(m_Isolated));
    JL_TRY(w.Double(m_Cost));
    JL_TRY(w.Double(m_CostMaterials));
    JL_TRY(w.Double(m_CostMachines));
    JL_TRY(w.Double(m_CostWage));
    JL_TRY(w.Double(m_CostWageMach));
    // Two 8-byte blocks: brigades and machines, then machines again and the
    // low half of the labour's bit pattern.
    uint64_t labourBits = 0;
    static_assert(sizeof(labourBits) == sizeof(m_Labour));
    std::memcpy(&labourBits, &m_Labour, 8);
    JL_TRY(w.I32(m_BrigadesQuantity));
    JL_TRY(w.I32(m_MachinesQuantity));
    JL_TRY(w.I32(m_MachinesQuantity));
    JL_TRY(w.I32(int32_t(uint32_t(labourBits & 0xFFFFFFFFu))));
    JL_TRY(w.Double(m_Labour));
    JL_TRY(w.Double(m_LabourMach));
    JL_TRY(w.Double(m_Production));
    JL_TRY(w.Text(m_DurationMinute));
    JL_TRY(w.Guid(m_Guid));
    JL_TRY(w.I32(m_DurationCalcType));
    JL_TRY(w.Record(m_Delay));
    JL_TRY(w.I32(m_Side));
    JL_TRY(w.I32(m_MileStone));
    JL_TRY(w.Record(m_ConstraintDate));
    JL_TRY(w.I32(m_ConflictType));

    JL_TRY(w.U16(uint16_t(m_SubLines.size())));
    for (SSubLine& s : m_SubLines) {
        if (!s.line)
            return E_FAIL;
        CLSID clsid{};
        JL_TRY(s.line->GetClassID(&clsid));
        if (pDataCache) {
            int index = 0;
            JL_TRY(pDataCache->SetGUID(clsid, &index));
            if (index < 0 || index > 0xFFFF)
                return E_FAIL;
            JL_TRY(w.U16(uint16_t(index)));
        } else {
            JL_TRY(w.Guid(clsid));
        }
        JL_TRY(s.line->Save(pStream, pDataCache));
    }

    JL_TRY(w.Text(m_Comment));
    JL_TRY(w.I32(m_SlackDays));
    JL_TRY(w.I32(m_TotalSlackDays));
    JL_TRY(w.Text(m_Slack));
    JL_TRY(w.Text(m_TotalSlack));
    JL_TRY(w.I32(m_Visible));
    JL_TRY(w.Double(m_UsersCost));
    JL_TRY(w.Text(m_CalendarSettings));
    JL_TRY(w.Double(m_PerformedVolume));
    JL_TRY(w.Double(m_CompletionPer));
    JL_TRY(w.Record(m_PerformedDurationTime));
    JL_TRY(w.Text(m_PerformedDuration));
    JL_TRY(w.Double(m_PerformedCost));
    JL_TRY(w.Double(m_ResidualVolume));
    JL_TRY(w.Double(m_ResidualCost));
    JL_TRY(w.Record(m_ResidualDurationTime));
    JL_TRY(w.Text(m_ResidualDuration));
    JL_TRY(w.Record(m_ActualStartDate));
    JL_TRY(w.Record(m_ActualFinishDate));
    JL_TRY(w.I32(m_VolumeCalcType));
    JL_TRY(w.I32(m_PerformedMinutes));
    JL_TRY(w.Record(m_BaseStartDate));
    JL_TRY(w.Record(m_StartDateDeviationTime));
    JL_TRY(w.Text(m_StartDateDeviation));
    JL_TRY(w.Record(m_BaseFinishDate));
    JL_TRY(w.Record(m_FinishDateDeviationTime));
    JL_TRY(w.Text(m_FinishDateDeviation));
    JL_TRY(w.Record(m_BaseDurationTime));
    JL_TRY(w.Text(m_BaseDuration));
    JL_TRY(w.Record(m_DurationDeviationTime));
    JL_TRY(w.Text(m_DurationDeviation));
    JL_TRY(w.Double(m_BaseCost));
    JL_TRY(w.Double(m_CostDeviation));
    JL_TRY(w.Double(m_BaseVolume));
    JL_TRY(w.Double(m_VolumeDeviation));
    JL_TRY(w.I32(m_PerformedMinutes));
    JL_TRY(SaveHeld(m_pDaysCostDistribution.Get(), pStream));
    JL_TRY(w.Text(m_WorkType));
    JL_TRY(w.Guid(m_BaseLineID));
    JL_TRY(w.Record(m_ReportDate));
    for (double v : m_Performance)
        JL_TRY(w.Double(v));
    JL_TRY(w.U8(uint8_t(m_SelectingFilterFlag & 0xFF)));
    JL_TRY(w.Text(m_Description));
    JL_TRY(w.Text(m_Performer));
    JL_TRY(w.Double(m_ContractPriceShare));
    for (const std::u16string& t : m_Texts)
        JL_TRY(w.Text(t));
    JL_TRY(w.Text(m_AltCode));
    JL_TRY(w.I32(m_lOuterJob));
    JL_TRY(w.Text(m_OuterJobFilePath));
    JL_TRY(w.Guid(m_OuterFormGuid));
    JL_TRY(w.Guid(m_OuterJobGuid));
    return S_OK;
}

HRESULT CJobLine::Load(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    SDepthGuard depth;
    if (depth.TooDeep())
        return E_FAIL;
    SRefreshCellsOnExit refresh{this};
    CStreamReader r(pStream);
    uint8_t v = 0;
    JL_TRY(r.U8(v));
    GUID id{};
    JL_TRY(r.Guid(id));
    SetID(id);

    JL_TRY(r.Text(m_Number));
    JL_TRY(r.Text(m_Code));
    JL_TRY(r.Text(m_Name));
    JL_TRY(r.Double(m_Volume));
    JL_TRY(r.Text(m_Unit));
    JL_TRY(r.Record(m_DurationTime));
    JL_TRY(r.Text(m_Duration));
    JL_TRY(r.Record(m_StartDate));
    JL_TRY(r.Record(m_FinishDate));
    JL_TRY(r.Record(m_StartDateEarly));
    JL_TRY(r.Record(m_StartDateLate));
    JL_TRY(r.Record(m_FinishDateEarly));
    JL_TRY(r.Record(m_FinishDateLate));
    JL_TRY(r.U8(m_Critical));
    JL_TRY(r.U8(m_Isolated));
    JL_TRY(r.Double(m_Cost));
    JL_TRY(r.Double(m_CostMaterials));
    JL_TRY(r.Double(m_CostMachines));
    JL_TRY(r.Double(m_CostWage));
    JL_TRY(r.Double(m_CostWageMach));
    int32_t machinesAgain = 0, labourLow = 0;
    JL_TRY(r.I32(m_BrigadesQuantity));
    JL_TRY(r.I32(m_MachinesQuantity));
    JL_TRY(r.I32(machinesAgain));
    JL_TRY(r.I32(labourLow));
    JL_TRY(r.Double(m_Labour));
    JL_TRY(r.Double(m_LabourMach));
    JL_TRY(r.Double(m_Production));
    if (v >= 7)
        JL_TRY(r.Text(m_DurationMinute));
    JL_TRY(r.Guid(m_Guid));
    if (v == 1) {
        int32_t count = 0;
        JL_TRY(r.Count(count, 36));
        std::vector<SIdlePeriod> periods;
        try {
            periods.resize(size_t(count));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (SIdlePeriod& p : periods) {
            JL_TRY(r.Record(p.start));
            JL_TRY(r.Record(p.finish));
            JL_TRY(r.I32(p.type));
        }
        m_IdleTimes = std::move(periods);
    }
    if (v == 2 || v == 3 || v >= 5) {
        JL_TRY(r.I32(m_DurationCalcType));
        JL_TRY(r.Record(m_Delay));
        // The stream keeps the delay's record only; its text is shown again from it.
        try {
            m_DelayText = DelayTextOf(m_Delay);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    } else {
        m_DurationCalcType = 1;
    }
    if (v == 3 || v >= 5)
        JL_TRY(r.I32(m_Side));
    else
        m_Side = JS_EARLY;
    if (v >= 4) {
        JL_TRY(r.I32(m_MileStone));
        JL_TRY(r.Record(m_ConstraintDate));
    } else {
        m_MileStone = 0;
        m_ConstraintDate = SYSTEMTIME{};
    }
    if (v >= 6)
        JL_TRY(r.I32(m_ConflictType));
    else
        m_ConflictType = CT_NONE;

    ClearSubLines();
    uint16_t k = 0;
    JL_TRY(r.U16(k));
    for (uint16_t i = 0; i < k; ++i) {
        CLSID clsid{};
        if (pDataCache) {
            uint16_t index = 0;
            JL_TRY(r.U16(index));
            JL_TRY(pDataCache->GetGUID(index, &clsid));
        } else {
            JL_TRY(r.Guid(clsid));
        }
        JL_TRY(AppendSubLineFromStream(clsid, pStream, pDataCache));
    }

    if (v >= 8)
        JL_TRY(r.Text(m_Comment));
    if (v >= 9) {
        JL_TRY(r.I32(m_SlackDays));
        JL_TRY(r.I32(m_TotalSlackDays));
        JL_TRY(r.Text(m_Slack));
        JL_TRY(r.Text(m_TotalSlack));
        JL_TRY(r.I32(m_Visible));
    }
    if (v >= 10)
        JL_TRY(r.Double(m_UsersCost));
    if (v >= 11)
        JL_TRY(r.Text(m_CalendarSettings));
    if (v >= 12) {
        JL_TRY(r.Double(m_PerformedVolume));
        JL_TRY(r.Double(m_CompletionPer));
        JL_TRY(r.Record(m_PerformedDurationTime));
        JL_TRY(r.Text(m_PerformedDuration));
        JL_TRY(r.Double(m_PerformedCost));
        JL_TRY(r.Double(m_ResidualVolume));
        JL_TRY(r.Double(m_ResidualCost));
        JL_TRY(r.Record(m_ResidualDurationTime));
        JL_TRY(r.Text(m_ResidualDuration));
        JL_TRY(r.Record(m_ActualStartDate));
        JL_TRY(r.Record(m_ActualFinishDate));
        JL_TRY(r.I32(m_VolumeCalcType));
        JL_TRY(r.I32(m_PerformedMinutes));
        JL_TRY(r.Record(m_BaseStartDate));
        JL_TRY(r.Record(m_StartDateDeviationTime));
        JL_TRY(r.Text(m_StartDateDeviation));
        JL_TRY(r.Record(m_BaseFinishDate));
        JL_TRY(r.Record(m_FinishDateDeviationTime));
        JL_TRY(r.Text(m_FinishDateDeviation));
        JL_TRY(r.Record(m_BaseDurationTime));
        JL_TRY(r.Text(m_BaseDuration));
        JL_TRY(r.Record(m_DurationDeviationTime));
        JL_TRY(r.Text(m_DurationDeviation));
        JL_TRY(r.Double(m_BaseCost));
        JL_TRY(r.Double(m_CostDeviation));
        JL_TRY(r.Double(m_BaseVolume));
        JL_TRY(r.Double(m_VolumeDeviation));
        JL_TRY(r.I32(m_PerformedMinutes));
        JL_TRY(LoadHeld(m_pDaysCostDistribution.Get(), pStream));
        JL_TRY(r.Text(m_WorkType));
        JL_TRY(r.Guid(m_BaseLineID));
        JL_TRY(r.Record(m_ReportDate));
        for (double& d : m_Performance)
            JL_TRY(r.Double(d));
        uint8_t filter = 0;
        JL_TRY(r.U8(filter));
        m_SelectingFilterFlag = filter;
        JL_TRY(r.Text(m_Description));
        JL_TRY(r.Text(m_Performer));
    }
    if (v >= 13) {
        JL_TRY(r.Double(m_ContractPriceShare));
        for (std::u16string& t : m_Texts)
            JL_TRY(r.Text(t));
    }
    if (v >= 14)
        JL_TRY(r.Text(m_AltCode));
    if (v >= 15) {
        JL_TRY(r.I32(m_lOuterJob));
        JL_TRY(r.Text(m_OuterJobFilePath));
        JL_TRY(r.Guid(m_OuterFormGuid));
        JL_TRY(r.Guid(m_OuterJobGuid));
    } else {
        m_lOuterJob = 0;
        m_OuterJobFilePath.clear();
        m_OuterFormGuid = GUID_NULL;
        m_OuterJobGuid = GUID_NULL;
    }
    return S_OK;
}

}  // namespace brask
