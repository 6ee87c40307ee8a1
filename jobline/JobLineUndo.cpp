// The job line's undo record: its typed members, then its sub-lines by class
// and undo ID. The record also carries the values that the setters change
// beyond the stream's common fields (minute text, calendar settings text,
// performed finish date, filter flag, description, the delay's text), the
// idle periods and the outer-job link, so that an undo brings back whatever
// an edit changed.
#include "JobLine.h"

#include <kvcom/module.h>

#include <cstring>

namespace brask {

namespace {

constexpr uint8_t kUndoVersion = 15;

#define JL_TRY(expr)                  \
    do {                              \
        const HRESULT hr_ = (expr);   \
        if (FAILED(hr_))              \
            return hr_;               \
    } while (0)

class CUndoWriter {
public:
    explicit CUndoWriter(IUndoBuffer* b) noexcept : m_b(b) {}
    template <class T>
    HRESULT Raw(const T& v) noexcept
    {
        return m_b->Write(&v, sizeof(T));
    }
    HRESULT Text(const std::u16string& s) noexcept { return m_b->WriteString(s.c_str()); }

private:
    IUndoBuffer* m_b;
};

class CUndoReader {
public:
    explicit CUndoReader(IUndoBuffer* b) noexcept : m_b(b) {}
    template <class T>
    HRESULT Raw(T& v) noexcept
    {
        return m_b->Read(&v, sizeof(T));
    }
    HRESULT Text(std::u16string& s) noexcept
    {
        LPWSTR text = nullptr;
        JL_TRY(m_b->ReadString(&text));
        try {
            s = text ? std::u16string(text) : std::u16string();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    IUndoBuffer* m_b;
};

}  // namespace

HRESULT CJobLine::GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept
{
    if (!piID)
        return E_INVALIDARG;
    if (m_iUndoID == 0 && pBuffer)
        pBuffer->NewObjectID(&m_iUndoID);
    *piID = m_iUndoID;
    return S_OK;
}

HRESULT CJobLine::SetUndoID(int iID) noexcept
{
    m_iUndoID = iID;
    return S_OK;
}

HRESULT CJobLine::SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept
{
    if (!pBuffer)
        return E_POINTER;
    if (m_iUndoID == 0)
        JL_TRY(pBuffer->NewObjectID(&m_iUndoID));
    if (!(iFlags & UNDO_SAVE_IF_MODIFIED) || m_bModified) {
        if (iFlags & UNDO_BEGIN_OBJECT)
            JL_TRY(pBuffer->BeginObject(m_iUndoID));
        CUndoWriter w(pBuffer);
        JL_TRY(w.Raw(kUndoVersion));
        JL_TRY(w.Raw(m_ID));
        JL_TRY(w.Text(m_Number));
        JL_TRY(w.Text(m_Code));
        JL_TRY(w.Text(m_Name));
        JL_TRY(w.Raw(m_Volume));
        JL_TRY(w.Text(m_Unit));
        JL_TRY(w.Raw(m_DurationTime));
        JL_TRY(w.Text(m_Duration));
        JL_TRY(w.Raw(m_StartDate));
        JL_TRY(w.Raw(m_FinishDate));
        JL_TRY(w.Raw(m_StartDateEarly));
        JL_TRY(w.Raw(m_StartDateLate));
        JL_TRY(w.Raw(m_FinishDateEarly));
        JL_TRY(w.Raw(m_FinishDateLate));
        JL_TRY(w.Raw(m_Critical));
        JL_TRY(w.Raw(m_Isolated));
        JL_TRY(w.Raw(m_Cost));
        JL_TRY(w.Raw(m_CostMaterials));
        JL_TRY(w.Raw(m_CostMachines));
        JL_TRY(w.Raw(m_CostWage));
        JL_TRY(w.Raw(m_CostWageMach));
        JL_TRY(w.Raw(m_BrigadesQuantity));
        JL_TRY(w.Raw(m_MachinesQuantity));
        JL_TRY(w.Raw(m_Labour));
        JL_TRY(w.Raw(m_LabourMach));
        JL_TRY(w.Raw(m_Production));
        JL_TRY(w.Raw(m_Guid));
        JL_TRY(w.Raw(m_DurationCalcType));
        JL_TRY(w.Raw(m_Delay));
        JL_TRY(w.Raw(m_Side));
        JL_TRY(w.Raw(m_MileStone));
        JL_TRY(w.Raw(m_ConstraintDate));
        JL_TRY(w.Raw(m_ConflictType));
        JL_TRY(w.Text(m_Comment));
        JL_TRY(w.Raw(m_SlackDays));
        JL_TRY(w.Raw(m_TotalSlackDays));
        JL_TRY(w.Text(m_Slack));
        JL_TRY(w.Text(m_TotalSlack));
        JL_TRY(w.Raw(m_Visible));
        JL_TRY(w.Raw(m_UsersCost));
        JL_TRY(w.Raw(m_PerformedVolume));
        JL_TRY(w.Raw(m_CompletionPer));
        JL_TRY(w.Raw(m_PerformedDurationTime));
        JL_TRY(w.Text(m_PerformedDuration));
        JL_TRY(w.Raw(m_PerformedCost));
        JL_TRY(w.Raw(m_ResidualVolume));
        JL_TRY(w.Raw(m_ResidualCost));
        JL_TRY(w.Raw(m_ResidualDurationTime));
        JL_TRY(w.Text(m_ResidualDuration));
        JL_TRY(w.Raw(m_ActualStartDate));
        JL_TRY(w.Raw(m_ActualFinishDate));
        JL_TRY(w.Raw(m_VolumeCalcType));
        JL_TRY(w.Raw(m_PerformedMinutes));
        JL_TRY(w.Raw(m_BaseStartDate));
        JL_TRY(w.Raw(m_StartDateDeviationTime));
        JL_TRY(w.Text(m_StartDateDeviation));
        JL_TRY(w.Raw(m_BaseFinishDate));
        JL_TRY(w.Raw(m_FinishDateDeviationTime));
        JL_TRY(w.Text(m_FinishDateDeviation));
        JL_TRY(w.Raw(m_BaseDurationTime));
        JL_TRY(w.Text(m_BaseDuration));
        JL_TRY(w.Raw(m_DurationDeviationTime));
        JL_TRY(w.Text(m_DurationDeviation));
        JL_TRY(w.Raw(m_BaseCost));
        JL_TRY(w.Raw(m_CostDeviation));
        JL_TRY(w.Raw(m_BaseVolume));
        JL_TRY(w.Raw(m_VolumeDeviation));
        JL_TRY(w.Raw(m_PerformedMinutes));
        JL_TRY(w.Text(m_WorkType));
        JL_TRY(w.Raw(m_BaseLineID));
        JL_TRY(w.Raw(m_ReportDate));
        for (double v : m_Performance)
            JL_TRY(w.Raw(v));
        JL_TRY(w.Text(m_Performer));
        JL_TRY(w.Raw(m_ContractPriceShare));
        for (const std::u16string& t : m_Texts)
            JL_TRY(w.Text(t));
        JL_TRY(w.Text(m_AltCode));
        // The values the setters change that the common fields leave out.
        JL_TRY(w.Text(m_DurationMinute));
        JL_TRY(w.Text(m_CalendarSettings));
        JL_TRY(w.Raw(m_PerformedFinishDate));
        JL_TRY(w.Raw(m_SelectingFilterFlag));
        JL_TRY(w.Text(m_Description));
        JL_TRY(w.Text(m_DelayText));
        JL_TRY(w.Raw(m_lOuterJob));
        JL_TRY(w.Text(m_OuterJobFilePath));
        JL_TRY(w.Raw(m_OuterFormGuid));
        JL_TRY(w.Raw(m_OuterJobGuid));
        JL_TRY(w.Raw(int32_t(m_IdleTimes.size())));
        for (const SIdlePeriod& p : m_IdleTimes) {
            JL_TRY(w.Raw(p.start));
            JL_TRY(w.Raw(p.finish));
            JL_TRY(w.Raw(p.type));
        }

        JL_TRY(w.Raw(int32_t(m_SubLines.size())));
        for (SSubLine& s : m_SubLines) {
            CLSID clsid{};
            int id = 0;
            if (s.undo) {
                JL_TRY(s.undo->GetClassID(&clsid));
                JL_TRY(s.undo->GetUndoID(pBuffer, &id));
            } else {
                JL_TRY(s.line->GetClassID(&clsid));
            }
            JL_TRY(w.Raw(clsid));
            JL_TRY(w.Raw(id));
        }
        m_bModified = 0;
    }
    for (SSubLine& s : m_SubLines)
        if (s.undo)
            JL_TRY(s.undo->SaveUndo(pBuffer, iFlags));
    return S_OK;
}

HRESULT CJobLine::LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept
{
    if (!pStorage)
        return E_POINTER;
    if ((iFlags & UNDO_LOAD_ALWAYS) || pStorage->HasObject(m_iUndoID) == S_OK) {
        SRefreshCellsOnExit refresh{this};
        kv::ComPtr<IUndoBuffer> buffer;
        JL_TRY(pStorage->OpenObject(m_iUndoID, &buffer));
        if (!buffer)
            return E_FAIL;
        CUndoReader r(buffer.Get());
        uint8_t v = 0;
        JL_TRY(r.Raw(v));
        GUID id{};
        JL_TRY(r.Raw(id));
        SetID(id);
        JL_TRY(r.Text(m_Number));
        JL_TRY(r.Text(m_Code));
        JL_TRY(r.Text(m_Name));
        JL_TRY(r.Raw(m_Volume));
        JL_TRY(r.Text(m_Unit));
        JL_TRY(r.Raw(m_DurationTime));
        JL_TRY(r.Text(m_Duration));
        JL_TRY(r.Raw(m_StartDate));
        JL_TRY(r.Raw(m_FinishDate));
        JL_TRY(r.Raw(m_StartDateEarly));
        JL_TRY(r.Raw(m_StartDateLate));
        JL_TRY(r.Raw(m_FinishDateEarly));
        JL_TRY(r.Raw(m_FinishDateLate));
        JL_TRY(r.Raw(m_Critical));
        JL_TRY(r.Raw(m_Isolated));
        JL_TRY(r.Raw(m_Cost));
        JL_TRY(r.Raw(m_CostMaterials));
        JL_TRY(r.Raw(m_CostMachines));
        JL_TRY(r.Raw(m_CostWage));
        JL_TRY(r.Raw(m_CostWageMach));
        JL_TRY(r.Raw(m_BrigadesQuantity));
        JL_TRY(r.Raw(m_MachinesQuantity));
        JL_TRY(r.Raw(m_Labour));
        JL_TRY(r.Raw(m_LabourMach));
        JL_TRY(r.Raw(m_Production));
        JL_TRY(r.Raw(m_Guid));
        if (v == 1) {
            int32_t count = 0;
            JL_TRY(r.Raw(count));
            if (count < 0 || count > 0x100000)
                return E_FAIL;
            std::vector<SIdlePeriod> periods(static_cast<size_t>(count));
            for (SIdlePeriod& p : periods) {
                JL_TRY(r.Raw(p.start));
                JL_TRY(r.Raw(p.finish));
                JL_TRY(r.Raw(p.type));
            }
            m_IdleTimes = std::move(periods);
        }
        // Records of older versions follow the stream reader's rules.
        if (v == 2 || v == 3 || v >= 5) {
            JL_TRY(r.Raw(m_DurationCalcType));
            JL_TRY(r.Raw(m_Delay));
        } else {
            m_DurationCalcType = 1;
        }
        if (v == 3 || v >= 5)
            JL_TRY(r.Raw(m_Side));
        else
            m_Side = JS_EARLY;
        if (v >= 4) {
            JL_TRY(r.Raw(m_MileStone));
            JL_TRY(r.Raw(m_ConstraintDate));
        } else {
            m_MileStone = 0;
            m_ConstraintDate = SYSTEMTIME{};
        }
        if (v >= 6)
            JL_TRY(r.Raw(m_ConflictType));
        else
            m_ConflictType = CT_NONE;
        if (v >= 8)
            JL_TRY(r.Text(m_Comment));
        if (v >= 9) {
            JL_TRY(r.Raw(m_SlackDays));
            JL_TRY(r.Raw(m_TotalSlackDays));
            JL_TRY(r.Text(m_Slack));
            JL_TRY(r.Text(m_TotalSlack));
            JL_TRY(r.Raw(m_Visible));
        }
        if (v >= 10)
            JL_TRY(r.Raw(m_UsersCost));
        if (v >= 12) {
            JL_TRY(r.Raw(m_PerformedVolume));
            JL_TRY(r.Raw(m_CompletionPer));
            JL_TRY(r.Raw(m_PerformedDurationTime));
            JL_TRY(r.Text(m_PerformedDuration));
            JL_TRY(r.Raw(m_PerformedCost));
            JL_TRY(r.Raw(m_ResidualVolume));
            JL_TRY(r.Raw(m_ResidualCost));
            JL_TRY(r.Raw(m_ResidualDurationTime));
            JL_TRY(r.Text(m_ResidualDuration));
            JL_TRY(r.Raw(m_ActualStartDate));
            JL_TRY(r.Raw(m_ActualFinishDate));
            JL_TRY(r.Raw(m_VolumeCalcType));
            JL_TRY(r.Raw(m_PerformedMinutes));
            JL_TRY(r.Raw(m_BaseStartDate));
            JL_TRY(r.Raw(m_StartDateDeviationTime));
            JL_TRY(r.Text(m_StartDateDeviation));
            JL_TRY(r.Raw(m_BaseFinishDate));
            JL_TRY(r.Raw(m_FinishDateDeviationTime));
            JL_TRY(r.Text(m_FinishDateDeviation));
            JL_TRY(r.Raw(m_BaseDurationTime));
            JL_TRY(r.Text(m_BaseDuration));
            JL_TRY(r.Raw(m_DurationDeviationTime));
            JL_TRY(r.Text(m_DurationDeviation));
            JL_TRY(r.Raw(m_BaseCost));
            JL_TRY(r.Raw(m_CostDeviation));
            JL_TRY(r.Raw(m_BaseVolume));
            JL_TRY(r.Raw(m_VolumeDeviation));
            JL_TRY(r.Raw(m_PerformedMinutes));
            JL_TRY(r.Text(m_WorkType));
            JL_TRY(r.Raw(m_BaseLineID));
            JL_TRY(r.Raw(m_ReportDate));
            for (double& d : m_Performance)
                JL_TRY(r.Raw(d));
            JL_TRY(r.Text(m_Performer));
        }
        if (v >= 13) {
            JL_TRY(r.Raw(m_ContractPriceShare));
            for (std::u16string& t : m_Texts)
                JL_TRY(r.Text(t));
        }
        if (v >= 14)
            JL_TRY(r.Text(m_AltCode));
        if (v >= 15) {
            JL_TRY(r.Text(m_DurationMinute));
            JL_TRY(r.Text(m_CalendarSettings));
            JL_TRY(r.Raw(m_PerformedFinishDate));
            JL_TRY(r.Raw(m_SelectingFilterFlag));
            JL_TRY(r.Text(m_Description));
            JL_TRY(r.Text(m_DelayText));
            JL_TRY(r.Raw(m_lOuterJob));
            JL_TRY(r.Text(m_OuterJobFilePath));
            JL_TRY(r.Raw(m_OuterFormGuid));
            JL_TRY(r.Raw(m_OuterJobGuid));
            int32_t count = 0;
            JL_TRY(r.Raw(count));
            if (count < 0 || count > 0x100000)
                return E_FAIL;
            std::vector<SIdlePeriod> periods(static_cast<size_t>(count));
            for (SIdlePeriod& p : periods) {
                JL_TRY(r.Raw(p.start));
                JL_TRY(r.Raw(p.finish));
                JL_TRY(r.Raw(p.type));
            }
            m_IdleTimes = std::move(periods);
        }

        // Sub-lines in the record's order: the ones still here are reused,
        // the missing ones recreated from their class.
        int32_t count = 0;
        JL_TRY(r.Raw(count));
        if (count < 0 || count > 0x1000000)
            return E_FAIL;
        std::vector<SSubLine> rebuilt;
        for (int32_t i = 0; i < count; ++i) {
            CLSID clsid{};
            int undoID = 0;
            JL_TRY(r.Raw(clsid));
            JL_TRY(r.Raw(undoID));
            auto found = m_SubLines.end();
            for (auto it = m_SubLines.begin(); it != m_SubLines.end(); ++it) {
                int existing = 0;
                if (it->undo && SUCCEEDED(it->undo->GetUndoID(nullptr, &existing)) && existing == undoID) {
                    found = it;
                    break;
                }
            }
            if (found != m_SubLines.end()) {
                SSubLine entry = std::move(*found);
                m_SubLines.erase(found);
                entry.restoreMark = 0;
                rebuilt.push_back(std::move(entry));
                continue;
            }
            SSubLine entry;
            JL_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILine, entry.line.PutVoid()));
            entry.line->QueryInterface(IID_IPersistUndo, entry.undo.PutVoid());
            if (entry.undo)
                entry.undo->SetUndoID(undoID);
            entry.line->SetSite(SiteObjectAsLineSite(), ULONG(reinterpret_cast<uintptr_t>(entry.line.Get())));
            entry.restoreMark = UNDO_LOAD_ALWAYS;
            rebuilt.push_back(std::move(entry));
        }
        for (SSubLine& s : m_SubLines)
            s.line->SetSite(nullptr, 0);
        m_SubLines = std::move(rebuilt);
        RebuildTypeIndex();
        m_bModified = 0;
    }
    for (SSubLine& s : m_SubLines) {
        const int mark = s.restoreMark;
        s.restoreMark = 0;
        if (s.undo)
            JL_TRY(s.undo->LoadUndo(pStorage, iFlags | mark));
    }
    return S_OK;
}

}  // namespace brask
