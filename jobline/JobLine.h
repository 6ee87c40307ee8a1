// The job line ("Работа"): a line of the line contract with 102 fixed cells
// kept in typed members, its typed accessors (dispatch and custom), duration
// texts, idle periods, stream, undo record and page list.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>

#include "idl/CellValues.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include "line/CacheableLine.h"
#include "line/CompactText.h"
#include "line/SubLineList.h"

#include "common/UndoSlot.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace brask {

class CJobLineSite;
enum class CellData;

struct SIdlePeriod {
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
    int32_t type = 0;
};

using ostrel::SSubLine;

// The 22 performance values of a job line (cells 164 to 185), 0 in most
// plans but the estimate at completion, which every job with a cost has: that
// one is kept beside the others, which are kept in a block made when one of
// them is first set.
class CPerformanceValues {
public:
    static constexpr size_t kCount = 22;
    // The estimate at completion (cell 176).
    static constexpr size_t kBeside = 12;
    double operator[](size_t i) const noexcept { return i == kBeside ? m_Beside : m_p ? m_p[i] : 0.0; }
    // Sets value i, making the block first when i is in it (throws std::bad_alloc).
    void Set(size_t i, double v);
    // Takes every value; the block is made (throws std::bad_alloc, nothing
    // changes then) or kept unless every value in it is +0.0.
    void Assign(const double (&values)[kCount]);

private:
    std::unique_ptr<double[]> m_p;  // kBeside's slot unused
    double m_Beside = 0;
};

// The fields of a job line that most plans leave at their defaults: the
// progress, the base plan and the deviations from it, the user's texts, the
// outer-job link and the idle periods. A line keeps them in a record made
// when one of them first differs from its default; until then it reads the
// defaults every line shares (CJobLine::Rare).
struct SJobLineRare {
    double m_UsersCost = 0;
    double m_PerformedVolume = 0;
    double m_PerformedCost = 0;
    SYSTEMTIME m_ActualStartDate{}, m_ActualFinishDate{};
    SYSTEMTIME m_BaseStartDate{};
    ostrel::CCompactText m_StartDateDeviation;
    SYSTEMTIME m_StartDateDeviationTime{0, 0, 0, 0, 0, 0, 0, 1};
    SYSTEMTIME m_BaseFinishDate{};
    ostrel::CCompactText m_FinishDateDeviation;
    SYSTEMTIME m_FinishDateDeviationTime{0, 0, 0, 0, 0, 0, 0, 1};
    ostrel::CCompactText m_BaseDuration;
    SYSTEMTIME m_BaseDurationTime{0, 0, 0, 0, 0, 0, 0, 1};
    ostrel::CCompactText m_DurationDeviation;
    SYSTEMTIME m_DurationDeviationTime{0, 0, 0, 0, 0, 0, 0, 1};
    double m_BaseCost = 0, m_CostDeviation = 0, m_BaseVolume = 0, m_VolumeDeviation = 0;
    GUID m_BaseLineID{};
    ostrel::CCompactText m_Performer;
    ostrel::CCompactText m_Description;
    ostrel::CCompactText m_Texts[10] = {u"", u"", u"", u"", u"", u"", u"Создание", u"", u"", u""};
    ostrel::CCompactText m_AltCode;
    int32_t m_lOuterJob = 0;
    ostrel::CCompactText m_OuterJobFilePath;
    GUID m_OuterFormGuid{}, m_OuterJobGuid{};
    std::vector<SIdlePeriod> m_IdleTimes;

    // The record of a line that sets none of the fields.
    static const SJobLineRare& Defaults() noexcept;
    // Every field is its default, bit for bit.
    bool IsDefault() const noexcept;
};

enum class TextCompare { Locale, Exact };

// ---------------------------------------------------------------------------
// Accessor families. Each expands to one getter/setter pair that applies the
// rule its name says (see JobLineAccessors.cpp for the rules themselves).

// Dispatch properties.
#define JL_DISP_TEXT(Prop, member, cell, nullHr, cmp)                                        \
    HRESULT get_##Prop(BSTR* p) noexcept override { return GetText(p, member, nullHr); }    \
    HRESULT put_##Prop(BSTR v) noexcept override { return PutText(member, v, cell, cmp); }
#define JL_DISP_REAL(Prop, member, cell, rule, n)                                              \
    HRESULT get_##Prop(double* p) noexcept override { return GetPlain(p, member, E_INVALIDARG); } \
    HRESULT put_##Prop(double v) noexcept override { return PutReal##rule(member, v, n, cell); }
#define JL_DISP_INT(Prop, Type, member, cell)                                                      \
    HRESULT get_##Prop(Type* p) noexcept override { return GetPlain(p, (Type)member, E_INVALIDARG); } \
    HRESULT put_##Prop(Type v) noexcept override { return PutInt(member, int32_t(v), cell); }
#define JL_DISP_FLAG(Prop, member, cell)                                                          \
    HRESULT get_##Prop(LONG* p) noexcept override { return GetPlain(p, LONG(member), E_INVALIDARG); } \
    HRESULT put_##Prop(LONG v) noexcept override { return PutFlag(member, v, cell); }
#define JL_DISP_DATE(Prop, member, cell)                                                  \
    HRESULT get_##Prop(VARIANT* p) noexcept override { return GetDate(p, member); }      \
    HRESULT put_##Prop(VARIANT v) noexcept override { return PutDate(member, v, cell); }
#define JL_DISP_RECORD(Prop, Type, member, cell)                                               \
    HRESULT get_##Prop(Type* p) noexcept override { return GetPlain(p, member, E_INVALIDARG); } \
    HRESULT put_##Prop(Type v) noexcept override { return PutRecord(&member, &v, cell); }

#define JL_DISP_PERF(Prop, index, cell)                                                         \
    HRESULT get_##Prop(double* p) noexcept override { return GetPlain(p, m_Performance[index], E_INVALIDARG); } \
    HRESULT put_##Prop(double v) noexcept override { return PutPerformance(index, v, cell); }

// The same over a field of the rarely set record (SJobLineRare).
#define JL_DISP_TEXT_RARE(Prop, member, cell, nullHr, cmp)                                       \
    HRESULT get_##Prop(BSTR* p) noexcept override { return GetText(p, Rare().member, nullHr); } \
    HRESULT put_##Prop(BSTR v) noexcept override                                                 \
    {                                                                                            \
        if (!m_pRare && TextUnchanged(Rare().member, v, cmp))                                    \
            return S_OK;                                                                         \
        return EditRare([&](SJobLineRare& r) { return PutText(r.member, v, cell, cmp); });       \
    }
#define JL_DISP_REAL_RARE(Prop, member, cell, rule, n)                                                   \
    HRESULT get_##Prop(double* p) noexcept override { return GetPlain(p, Rare().member, E_INVALIDARG); } \
    HRESULT put_##Prop(double v) noexcept override                                                       \
    {                                                                                                    \
        if (!m_pRare && RealUnchanged##rule(Rare().member, v, n))                                        \
            return S_OK;                                                                                 \
        return EditRare([&](SJobLineRare& r) { return PutReal##rule(r.member, v, n, cell); });           \
    }
#define JL_DISP_DATE_RARE(Prop, member, cell)                                               \
    HRESULT get_##Prop(VARIANT* p) noexcept override { return GetDate(p, Rare().member); } \
    HRESULT put_##Prop(VARIANT v) noexcept override                                         \
    {                                                                                       \
        if (!m_pRare && DateUnchanged(Rare().member, v))                                    \
            return S_OK;                                                                    \
        return EditRare([&](SJobLineRare& r) { return PutDate(r.member, v, cell); });       \
    }
#define JL_DISP_RECORD_RARE(Prop, Type, member, cell)                                                  \
    HRESULT get_##Prop(Type* p) noexcept override { return GetPlain(p, Rare().member, E_INVALIDARG); } \
    HRESULT put_##Prop(Type v) noexcept override                                                       \
    {                                                                                                  \
        if (!m_pRare && std::memcmp(&Rare().member, &v, sizeof v) == 0)                                \
            return S_OK;                                                                               \
        return EditRare([&](SJobLineRare& r) { return PutRecord(&r.member, &v, cell); });              \
    }
#define JL_CUST_DATE_RARE(Name, member, cell, nullHr)                                                   \
    HRESULT Get##Name(SYSTEMTIME* p) noexcept override { return GetPlain(p, Rare().member, nullHr); } \
    HRESULT Set##Name(SYSTEMTIME v) noexcept override                                                   \
    {                                                                                                   \
        if (!m_pRare && std::memcmp(&Rare().member, &v, sizeof v) == 0)                                 \
            return S_OK;                                                                                \
        return EditRare([&](SJobLineRare& r) { return PutRecord(&r.member, &v, cell); });               \
    }

// Custom methods with code of their own.
#define JL_CUST_TEXT(Name, member, cell)                                                   \
    HRESULT Get##Name(BSTR* p) noexcept override { return GetText(p, member, E_POINTER); } \
    HRESULT Set##Name(BSTR v) noexcept override { return PutText(member, v, cell, TextCompare::Locale); }
#define JL_CUST_REAL(Name, member, cell, n)                                                  \
    HRESULT Get##Name(double* p) noexcept override { return GetPlain(p, member, E_POINTER); } \
    HRESULT Set##Name(double v) noexcept override { return PutRealB(member, v, n, cell); }
#define JL_CUST_INT(Name, member, cell, nullHr)                                            \
    HRESULT Get##Name(int* p) noexcept override { return GetPlain(p, member, nullHr); }    \
    HRESULT Set##Name(int v) noexcept override { return PutInt(member, v, cell); }
#define JL_CUST_FLAG(Name, member, cell)                                                          \
    HRESULT Get##Name(LONG* p) noexcept override { return GetPlain(p, LONG(member), E_POINTER); } \
    HRESULT Set##Name(LONG v) noexcept override { return PutFlag(member, v, cell); }
#define JL_CUST_DATE(Name, member, cell, nullHr)                                                \
    HRESULT Get##Name(SYSTEMTIME* p) noexcept override { return GetPlain(p, member, nullHr); } \
    HRESULT Set##Name(SYSTEMTIME v) noexcept override { return PutRecord(&member, &v, cell); }
#define JL_CUST_DATE_ALWAYS(Name, member, cell)                                                    \
    HRESULT Get##Name(SYSTEMTIME* p) noexcept override { return GetPlain(p, member, E_POINTER); } \
    HRESULT Set##Name(SYSTEMTIME v) noexcept override { return StoreRecordAndReport(&member, &v, cell); }
// Custom methods that run the dispatch property of the same name.
#define JL_FORWARD(Name, Type)                                                          \
    HRESULT Get##Name(Type* p) noexcept override { return get_##Name(p); }              \
    HRESULT Set##Name(Type v) noexcept override { return put_##Name(v); }

class CJobLine : public kv::ComImpl<CJobLine, IPlanJobLine, _IPlanJobLine, IPersistUndo, ISpecifyPropertyPages,
                                    ICellValues, ISubLineWalk>,
                 public ostrel::CCacheableLine<CJobLine> {
public:
    CJobLine();
    HRESULT FinalConstruct() noexcept;
    // IUnknown: the faces the recalculation asks of every job are told by
    // their first word before the generic walk over every face.
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
    void FinalRelease() noexcept;
    static std::span<const kv::DispMember> DispTable();

    // ILine, _ILine, ISubLineWalk and IPersistUndo.
    KV_LINE_FACES

    // _IPlanJobLine, in the order of the interface.
    JL_DISP_TEXT(Number, m_Number, JC_Number, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT(Code, m_Code, JC_Code, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT(Name, m_Name, JC_Name, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_REAL(Volume, m_Volume, JC_Volume, A, 6)
    JL_DISP_TEXT(Unit, m_Unit, JC_Unit, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_FLAG(Critical, m_Critical, JC_Critical)
    JL_DISP_FLAG(Isolated, m_Isolated, JC_Isolated)
    JL_DISP_REAL(Cost, m_Cost, JC_Cost, A, 2)
    JL_DISP_REAL(CostMachines, m_CostMachines, JC_CostMachines, A, 2)
    JL_DISP_REAL(CostMaterials, m_CostMaterials, JC_CostMaterials, A, 2)
    JL_DISP_REAL(CostWage, m_CostWage, JC_CostWage, A, 2)
    JL_DISP_REAL(CostWageMach, m_CostWageMach, JC_CostWageMach, A, 2)
    JL_DISP_INT(BrigadesQuantity, int, m_BrigadesQuantity, JC_BrigadesQuantity)
    JL_DISP_INT(MachinesQuantity, int, m_MachinesQuantity, JC_MachinesQuantity)
    JL_DISP_REAL(Labour, m_Labour, JC_Labour, A, 2)
    JL_DISP_REAL(LabourMach, m_LabourMach, JC_LabourMach, A, 2)
    JL_DISP_REAL(Production, m_Production, JC_Production, A, 2)
    JL_DISP_DATE(StartDate, m_StartDate, JC_StartDate)
    JL_DISP_DATE(FinishDate, m_FinishDate, JC_FinishDate)
    JL_DISP_DATE(StartDateEarly, m_StartDateEarly, JC_StartDateEarly)
    JL_DISP_DATE(FinishDateEarly, m_FinishDateEarly, JC_FinishDateEarly)
    JL_DISP_DATE(StartDateLate, m_StartDateLate, JC_StartDateLate)
    JL_DISP_DATE(FinishDateLate, m_FinishDateLate, JC_FinishDateLate)
    JL_DISP_DATE(ConstraintDate, m_ConstraintDate, JC_ConstraintDate)
    HRESULT get_Duration(BSTR* p) noexcept override { return GetText(p, m_Duration, E_POINTER); }
    HRESULT put_Duration(BSTR v) noexcept override { return PutDuration(v, true); }
    HRESULT get_Guid(BSTR* p) noexcept override;
    HRESULT put_Guid(BSTR v) noexcept override;
    JL_DISP_INT(DurationCalcType, int, m_DurationCalcType, JC_DurationCalcType)
    HRESULT get_Delay(BSTR* p) noexcept override { return GetText(p, m_DelayText, E_POINTER); }
    HRESULT put_Delay(BSTR v) noexcept override;
    JL_DISP_INT(Side, JobSide, m_Side, JC_Side)
    HRESULT get_MileStone(LONG* p) noexcept override { return GetPlain(p, LONG(m_MileStone), E_INVALIDARG); }
    HRESULT put_MileStone(LONG v) noexcept override;
    JL_DISP_INT(Conflict, ConflictType, m_ConflictType, JC_ConflictType)
    JL_DISP_TEXT(Comment, m_Comment, JC_Comment, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT(Slack, m_Slack, JC_Slack, E_INVALIDARG, TextCompare::Exact)
    HRESULT get_SlackDays(int* p) noexcept override { return GetPlain(p, m_SlackDays, E_INVALIDARG); }
    HRESULT put_SlackDays(int v) noexcept override { m_SlackDays = v; return S_OK; }
    JL_DISP_TEXT(TotalSlack, m_TotalSlack, JC_TotalSlack, E_INVALIDARG, TextCompare::Exact)
    HRESULT get_TotalSlackDays(int* p) noexcept override { return GetPlain(p, m_TotalSlackDays, E_INVALIDARG); }
    HRESULT put_TotalSlackDays(int v) noexcept override { m_TotalSlackDays = v; return S_OK; }
    JL_DISP_INT(Visible, LONG, m_Visible, JC_Visible)
    JL_DISP_REAL_RARE(PerformedVolume, m_PerformedVolume, JC_PerformedVolume, B, 6)
    JL_DISP_REAL(CompletionPer, m_CompletionPer, JC_CompletionPer, C, 0)
    HRESULT get_PerformedDuration(BSTR* p) noexcept override { return GetText(p, m_PerformedDuration, E_POINTER); }
    HRESULT put_PerformedDuration(BSTR v) noexcept override
    {
        return PutParsedDuration(m_PerformedDuration, m_PerformedDurationTime, v, JC_PerformedDuration);
    }
    JL_DISP_REAL_RARE(PerformedCost, m_PerformedCost, JC_PerformedCost, B, 2)
    JL_DISP_REAL(ResidualVolume, m_ResidualVolume, JC_ResidualVolume, B, 6)
    JL_DISP_REAL(ResidualCost, m_ResidualCost, JC_ResidualCost, B, 2)
    HRESULT get_ResidualDuration(BSTR* p) noexcept override { return GetText(p, m_ResidualDuration, E_POINTER); }
    HRESULT put_ResidualDuration(BSTR v) noexcept override
    {
        return PutParsedDuration(m_ResidualDuration, m_ResidualDurationTime, v, JC_ResidualDuration);
    }
    JL_DISP_DATE_RARE(ActualStartDate, m_ActualStartDate, JC_ActualStartDate)
    JL_DISP_DATE_RARE(ActualFinishDate, m_ActualFinishDate, JC_ActualFinishDate)
    JL_DISP_INT(VolumeCalcType, int, m_VolumeCalcType, JC_VolumeCalcType)
    JL_DISP_DATE(PerformedFinishDate, m_PerformedFinishDate, JC_PerformedFinishDate)
    JL_DISP_DATE_RARE(BaseStartDate, m_BaseStartDate, JC_BaseStartDate)
    JL_DISP_TEXT_RARE(StartDateDeviation, m_StartDateDeviation, JC_StartDateDeviation, E_POINTER, TextCompare::Locale)
    JL_DISP_DATE_RARE(BaseFinishDate, m_BaseFinishDate, JC_BaseFinishDate)
    JL_DISP_TEXT_RARE(FinishDateDeviation, m_FinishDateDeviation, JC_FinishDateDeviation, E_POINTER, TextCompare::Locale)
    JL_DISP_TEXT_RARE(BaseDuration, m_BaseDuration, JC_BaseDuration, E_POINTER, TextCompare::Locale)
    JL_DISP_TEXT_RARE(DurationDeviation, m_DurationDeviation, JC_DurationDeviation, E_POINTER, TextCompare::Locale)
    JL_DISP_REAL_RARE(BaseCost, m_BaseCost, JC_BaseCost, C, 0)
    JL_DISP_REAL_RARE(CostDeviation, m_CostDeviation, JC_CostDeviation, C, 0)
    JL_DISP_REAL_RARE(BaseVolume, m_BaseVolume, JC_BaseVolume, C, 0)
    JL_DISP_REAL_RARE(VolumeDeviation, m_VolumeDeviation, JC_VolumeDeviation, C, 0)
    JL_DISP_INT(PerformedMinutes, int, m_PerformedMinutes, JC_PerformedMinutes)
    HRESULT get_DaysCostDistribution(_IData** p) noexcept override { return GetHeld(p, m_pDaysCostDistribution); }
    HRESULT put_DaysCostDistribution(_IData* v) noexcept override
    {
        return PutHeld(m_pDaysCostDistribution, v, IDaysCostDistribution::iid);
    }
    JL_DISP_TEXT(WorkType, m_WorkType, JC_WorkType, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_RECORD_RARE(BaseLineID, GUID, m_BaseLineID, JC_BaseLineID)
    JL_DISP_RECORD(ReportDate, SYSTEMTIME, m_ReportDate, JC_ReportDate)
    JL_DISP_PERF(PerformedWorksActualVolume, 0, JC_PerformedWorksActualVolume)
    JL_DISP_PERF(PerformedWorksActualCost, 1, JC_PerformedWorksActualCost)
    JL_DISP_PERF(PlanedWorksBaseVolume, 2, JC_PlannedWorksBaseVolume)
    JL_DISP_PERF(PlanedWorksBaseCost, 3, JC_PlannedWorksBaseCost)
    JL_DISP_PERF(PerformedWorksBaseVolume, 4, JC_PerformedWorksBaseVolume)
    JL_DISP_PERF(PerformedWorksBaseCost, 5, JC_PerformedWorksBaseCost)
    JL_DISP_PERF(ReportPerformDuration, 6, JC_ReportPerformDuration)
    JL_DISP_PERF(DeviationFormCalPlan, 7, JC_DeviationFromCalPlan)
    JL_DISP_PERF(DeviationFromCost, 8, JC_DeviationFromCost)
    JL_DISP_PERF(DeviationCostIndex, 9, JC_DeviationCostIndex)
    JL_DISP_PERF(DeviationCalPlanIndex, 10, JC_DeviationCalPlanIndex)
    JL_DISP_PERF(EfficiencyKoef, 11, JC_EfficiencyKoef)
    JL_DISP_PERF(PreliminaryEstimateEnd, 12, JC_PreliminaryEstimateEnd)
    JL_DISP_PERF(DeviationCompletion, 13, JC_DeviationCompletion)
    JL_DISP_PERF(PerformanceDeviationFromPlan, 14, JC_PerformanceDeviationFromPlan)
    JL_DISP_PERF(DeviationOfCoursePerformance, 15, JC_DeviationOfCoursePerformance)
    JL_DISP_PERF(PerformanceVolumesIndex, 16, JC_PerformanceVolumeIndex)
    JL_DISP_PERF(DeviationVolumesIndex, 17, JC_DeviationVolumeIndex)
    JL_DISP_PERF(PlannedEfficiencyWork, 18, JC_PlannedEfficiency)
    JL_DISP_PERF(CurrentPlannedEfficiencyWork, 19, JC_CurrentPlannedEfficiency)
    JL_DISP_PERF(ActualEfficiency, 20, JC_ActualEfficiency)
    JL_DISP_PERF(CurrentActualEfficiency, 21, JC_CurrentActualEfficiency)
    HRESULT get_ResourceMap(_IData** p) noexcept override
    {
        if (!p)
            return E_INVALIDARG;
        if (HRESULT hr = MakeResourceMap(); FAILED(hr))
            return hr;
        return GetHeld(p, m_pResourceMap);
    }
    HRESULT put_ResourceMap(_IData* v) noexcept override { return PutHeld(m_pResourceMap, v, IResourceMap::iid); }
    JL_DISP_TEXT_RARE(Performer, m_Performer, JC_Performer, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_REAL(ContractPriceShare, m_ContractPriceShare, JC_ContractPriceShare, C, 0)
    JL_DISP_TEXT_RARE(Text1, m_Texts[0], JC_Text1, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text2, m_Texts[1], JC_Text2, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text3, m_Texts[2], JC_Text3, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text4, m_Texts[3], JC_Text4, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text5, m_Texts[4], JC_Text5, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text6, m_Texts[5], JC_Text6, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text7, m_Texts[6], JC_Text7, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text8, m_Texts[7], JC_Text8, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text9, m_Texts[8], JC_Text9, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(Text10, m_Texts[9], JC_Text10, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_TEXT_RARE(AltCode, m_AltCode, JC_AltCode, E_INVALIDARG, TextCompare::Locale)
    JL_DISP_INT(SelectingFilterFlag, LONG, m_SelectingFilterFlag, JC_SelectingFilterFlag)
    JL_DISP_TEXT_RARE(Description, m_Description, JC_Description, E_POINTER, TextCompare::Locale)
    // Not in the type library.
    HRESULT put_DurationMinute(BSTR v) noexcept override
    {
        return PutText(m_DurationMinute, v, JC_DurationMinute, TextCompare::Exact);
    }
    HRESULT get_DurationMinute(BSTR* p) noexcept override { return GetText(p, m_DurationMinute, E_INVALIDARG); }
    HRESULT get_UsersCost(double* p) noexcept override { return GetPlain(p, Rare().m_UsersCost, E_INVALIDARG); }
    HRESULT put_UsersCost(double v) noexcept override
    {
        if (!m_pRare && RealUnchangedB(Rare().m_UsersCost, v, 2))
            return S_OK;
        return EditRare([&](SJobLineRare& r) { return PutRealB(r.m_UsersCost, v, 2, JC_UsersCost); });
    }
    HRESULT get_CalendarSettings(BSTR* p) noexcept override { return GetText(p, m_CalendarSettings, E_INVALIDARG); }
    HRESULT put_CalendarSettings(BSTR v) noexcept override
    {
        return PutText(m_CalendarSettings, v, JC_CalendarSettings, TextCompare::Exact);
    }

    // IPlanJobLine, in the order of the interface.
    HRESULT IsOuterJob(LONG* plOuterJob) noexcept override;
    HRESULT SetOuterJob(LONG lOuterJob) noexcept override;
    HRESULT GetOuterJobFilePath(BSTR* pbstrPath) noexcept override;
    HRESULT SetOuterJobFilePath(BSTR bstrPath) noexcept override;
    HRESULT GetOuterJobInfo(GUID* pFormGuid, GUID* pJobGuid) noexcept override;
    HRESULT SetOuterJobInfo(GUID formGuid, GUID jobGuid) noexcept override;
    JL_CUST_TEXT(Number, m_Number, JC_Number)
    JL_CUST_TEXT(Code, m_Code, JC_Code)
    JL_CUST_TEXT(Name, m_Name, JC_Name)
    JL_CUST_REAL(Volume, m_Volume, JC_Volume, 6)
    JL_CUST_TEXT(Unit, m_Unit, JC_Unit)
    JL_CUST_FLAG(Critical, m_Critical, JC_Critical)
    JL_CUST_FLAG(Isolated, m_Isolated, JC_Isolated)
    JL_CUST_REAL(Cost, m_Cost, JC_Cost, 2)
    JL_CUST_REAL(CostMaterials, m_CostMaterials, JC_CostMaterials, 2)
    JL_CUST_REAL(CostMachines, m_CostMachines, JC_CostMachines, 2)
    JL_CUST_REAL(CostWage, m_CostWage, JC_CostWage, 2)
    JL_CUST_REAL(CostWageMach, m_CostWageMach, JC_CostWageMach, 2)
    JL_CUST_INT(BrigadesQuantity, m_BrigadesQuantity, JC_BrigadesQuantity, E_POINTER)
    JL_CUST_INT(MachinesQuantity, m_MachinesQuantity, JC_MachinesQuantity, E_POINTER)
    JL_CUST_REAL(Labour, m_Labour, JC_Labour, 2)
    JL_CUST_REAL(LabourMach, m_LabourMach, JC_LabourMach, 2)
    JL_CUST_REAL(Production, m_Production, JC_Production, 2)
    JL_CUST_DATE(StartDate, m_StartDate, JC_StartDate, E_POINTER)
    JL_CUST_DATE(FinishDate, m_FinishDate, JC_FinishDate, E_POINTER)
    JL_CUST_DATE_ALWAYS(StartDateEarly, m_StartDateEarly, JC_StartDateEarly)
    JL_CUST_DATE_ALWAYS(FinishDateEarly, m_FinishDateEarly, JC_FinishDateEarly)
    JL_CUST_DATE(StartDateLate, m_StartDateLate, JC_StartDateLate, E_POINTER)
    JL_CUST_DATE(FinishDateLate, m_FinishDateLate, JC_FinishDateLate, E_POINTER)
    HRESULT SetDurationMinute(BSTR v) noexcept override;
    HRESULT GetDurationMinute(BSTR* p) noexcept override { return GetText(p, m_DurationMinute, E_POINTER); }
    JL_CUST_DATE(ConstraintDate, m_ConstraintDate, JC_ConstraintDate, E_POINTER)
    HRESULT GetDelay(SYSTEMTIME* p) noexcept override { return GetPlain(p, m_Delay, E_POINTER); }
    HRESULT SetDelay(SYSTEMTIME v) noexcept override;
    HRESULT GetDuration(BSTR* p) noexcept override { return GetText(p, m_Duration, E_POINTER); }
    HRESULT SetDuration(BSTR v) noexcept override { return PutDuration(v, false); }
    HRESULT GetDurationTime(SYSTEMTIME* p) noexcept override { return GetPlain(p, m_DurationTime, E_POINTER); }
    HRESULT SetDurationTime(SYSTEMTIME v) noexcept override;
    HRESULT AddIdleTime(SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept override;
    HRESULT SetIdleTime(int iIndex, SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept override;
    HRESULT DelIdleTime(int iIndex) noexcept override;
    HRESULT DelAllIdleTimes() noexcept override;
    HRESULT GetIdleTimesCount(int* piIntervalsCount) noexcept override;
    HRESULT GetIdleTime(int iIndex, SYSTEMTIME* pstStart, SYSTEMTIME* pstFinish, int* piType) noexcept override;
    HRESULT GetGUID(GUID* p) noexcept override { return GetPlain(p, m_Guid, E_INVALIDARG); }
    HRESULT SetGUID(GUID v) noexcept override { return PutRecord(&m_Guid, &v, JC_ID); }
    JL_CUST_INT(DurationCalcType, m_DurationCalcType, JC_DurationCalcType, E_POINTER)
    HRESULT GetCalendar(IUnknown** ppUnk) noexcept override;
    JL_FORWARD(Side, JobSide)
    JL_FORWARD(MileStone, LONG)
    JL_FORWARD(Conflict, ConflictType)
    JL_FORWARD(Comment, BSTR)
    JL_FORWARD(Slack, BSTR)
    JL_FORWARD(SlackDays, int)
    JL_FORWARD(TotalSlack, BSTR)
    JL_FORWARD(TotalSlackDays, int)
    JL_FORWARD(Visible, LONG)
    JL_FORWARD(UsersCost, double)
    JL_FORWARD(PerformedVolume, double)
    JL_FORWARD(CompletionPer, double)
    JL_FORWARD(PerformedDuration, BSTR)
    JL_CUST_DATE(PerformedFinishDate, m_PerformedFinishDate, JC_PerformedFinishDate, E_INVALIDARG)
    JL_FORWARD(PerformedCost, double)
    JL_FORWARD(ResidualVolume, double)
    JL_FORWARD(ResidualCost, double)
    JL_FORWARD(ResidualDuration, BSTR)
    JL_CUST_DATE_RARE(ActualStartDate, m_ActualStartDate, JC_ActualStartDate, E_INVALIDARG)
    JL_CUST_DATE_RARE(ActualFinishDate, m_ActualFinishDate, JC_ActualFinishDate, E_INVALIDARG)
    JL_FORWARD(VolumeCalcType, int)
    JL_CUST_INT(PerformedMinutes, m_PerformedMinutes, JC_PerformedMinutes, E_INVALIDARG)
    JL_FORWARD(CalendarSettings, BSTR)
    JL_CUST_DATE_RARE(BaseStartDate, m_BaseStartDate, JC_BaseStartDate, E_INVALIDARG)
    JL_FORWARD(StartDateDeviation, BSTR)
    JL_CUST_DATE_RARE(BaseFinishDate, m_BaseFinishDate, JC_BaseFinishDate, E_INVALIDARG)
    JL_FORWARD(FinishDateDeviation, BSTR)
    JL_FORWARD(BaseDuration, BSTR)
    JL_FORWARD(DurationDeviation, BSTR)
    JL_FORWARD(BaseCost, double)
    JL_FORWARD(CostDeviation, double)
    JL_FORWARD(BaseVolume, double)
    JL_FORWARD(VolumeDeviation, double)
    JL_FORWARD(DaysCostDistribution, _IData*)
    JL_FORWARD(WorkType, BSTR)
    JL_FORWARD(BaseLineID, GUID)
    JL_FORWARD(ReportDate, SYSTEMTIME)
    JL_FORWARD(PerformedWorksActualVolume, double)
    JL_FORWARD(PerformedWorksActualCost, double)
    JL_FORWARD(PlanedWorksBaseVolume, double)
    JL_FORWARD(PlanedWorksBaseCost, double)
    JL_FORWARD(PerformedWorksBaseVolume, double)
    JL_FORWARD(PerformedWorksBaseCost, double)
    JL_FORWARD(ReportPerformDuration, double)
    JL_FORWARD(DeviationFormCalPlan, double)
    JL_FORWARD(DeviationFromCost, double)
    JL_FORWARD(DeviationCostIndex, double)
    JL_FORWARD(DeviationCalPlanIndex, double)
    JL_FORWARD(EfficiencyKoef, double)
    JL_FORWARD(PreliminaryEstimateEnd, double)
    JL_FORWARD(DeviationCompletion, double)
    JL_FORWARD(PerformanceDeviationFromPlan, double)
    JL_FORWARD(DeviationOfCoursePerformance, double)
    JL_FORWARD(PerformanceVolumesIndex, double)
    JL_FORWARD(DeviationVolumesIndex, double)
    JL_FORWARD(PlannedEfficiencyWork, double)
    JL_FORWARD(CurrentPlannedEfficiencyWork, double)
    JL_FORWARD(ActualEfficiency, double)
    JL_FORWARD(CurrentActualEfficiency, double)
    JL_FORWARD(ResourceMap, _IData*)
    JL_FORWARD(Performer, BSTR)
    JL_FORWARD(ContractPriceShare, double)
    JL_FORWARD(Text1, BSTR)
    JL_FORWARD(Text2, BSTR)
    JL_FORWARD(Text3, BSTR)
    JL_FORWARD(Text4, BSTR)
    JL_FORWARD(Text5, BSTR)
    JL_FORWARD(Text6, BSTR)
    JL_FORWARD(Text7, BSTR)
    JL_FORWARD(Text8, BSTR)
    JL_FORWARD(Text9, BSTR)
    JL_FORWARD(Text10, BSTR)
    JL_FORWARD(AltCode, BSTR)
    JL_FORWARD(SelectingFilterFlag, LONG)
    JL_FORWARD(Description, BSTR)
    HRESULT ForceRecalc() noexcept override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) noexcept override;

    // ICellValues: the members read as the cells' data objects would show
    // them (JobLineCellData.cpp), with no object made.
    HRESULT ReadCellInt(int iCellID, int* piValue) noexcept override;
    HRESULT ReadCellDouble(int iCellID, double* pdValue) noexcept override;
    HRESULT ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept override;
    HRESULT ReadCellGuid(int iCellID, GUID* pValue) noexcept override;
    HRESULT ReadCellString(int iCellID, BSTR* pbstrValue) noexcept override;
    HRESULT FindCellID(LPCOLESTR pszName, int* piCellID) noexcept override;
    HRESULT ReadCellData(int iCellID, _IData** ppData) noexcept override;
    HRESULT ViewCellString(int iCellID, LPCOLESTR* ppszText, UINT* pcchText) noexcept override;
    // The job line's dates are written through its own members: left to the cell's object.
    HRESULT UpdateCellDate(int, const SYSTEMTIME*) noexcept override { return E_NOTIMPL; }
    // So are its other cells: a write reaches a member through its object and the setters.
    HRESULT PutCellInt(int, int) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellDouble(int, double) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellString(int, BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellDate(int, const SYSTEMTIME*) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellGuid(int, const GUID*) noexcept override { return E_NOTIMPL; }
    // The job line's fields are its own storage: it keeps no stamps of them.
    HRESULT ReadCellStamps(const int*, UINT, uint64_t*, IDataChangeCount**) noexcept override { return E_NOTIMPL; }

    // Reached by the companions and the site object.
    HRESULT CreateCellData(int position, _IData** ppData) noexcept;
    // Writes the present values into the data objects handed out that
    // others still hold: of one cell, or of every cell (-1).
    void RefreshHandedOutCells(int cellID = -1) noexcept;
    // Refreshes every handed-out data object when it goes out of scope, so
    // that whatever part of a load went through shows in them.
    struct SRefreshCellsOnExit {
        CJobLine* line;
        ~SRefreshCellsOnExit() { line->RefreshHandedOutCells(); }
    };
    void OnCellDataEdited(int cellID, _IData* pData) noexcept;
    void StoreCellRecord(int position, const SYSTEMTIME& record) noexcept;
    ILineSite* Site() const noexcept { return m_pLineSite.Get(); }
    ULONG Cookie() const noexcept { return m_dwCookie; }
    ILine* AsLine() noexcept { return static_cast<IPlanJobLine*>(this); }
    // A job line's type name is always the job line type's.
    bool TypeNameIs(std::u16string_view name) const noexcept { return name == kJobLineTypeName; }
    bool IsModified() const noexcept { return m_Undo.modified; }
    void ClearModified() noexcept { m_Undo.modified = false; }

    // Dispatch faces of the two enumerated properties (automation passes ints).
    HRESULT get_SideInt(int* p) noexcept { return GetPlain(p, m_Side, E_INVALIDARG); }
    HRESULT put_SideInt(int v) noexcept { return PutInt(m_Side, v, JC_Side); }
    HRESULT get_ConflictInt(int* p) noexcept { return GetPlain(p, m_ConflictType, E_INVALIDARG); }
    HRESULT put_ConflictInt(int v) noexcept { return PutInt(m_ConflictType, v, JC_ConflictType); }

protected:
    ~CJobLine() override;

private:
    // Rules of the accessors.
    void ReportChange(int cellID) noexcept;
    void ReportToSite(int cellID) noexcept;
    HRESULT WriteCellValue(int position, _IData* data) noexcept;
    // A new data object of the cell data type's class.
    HRESULT NewCellDataObject(CellData kind, _IData** ppData) noexcept;
    // Drops the handed-out data objects that nobody else holds any more.
    void PruneHandedOutCells() noexcept;
    HRESULT GetText(BSTR* p, std::u16string_view member, HRESULT nullHr) noexcept;
    // Whether the setters of the rules below would leave the member as it is
    // (and report nothing): a rarely set field given its default again needs
    // no record.
    static bool TextUnchanged(std::u16string_view member, BSTR v, TextCompare cmp) noexcept;
    static bool RealUnchangedB(double member, double v, int n) noexcept;
    static bool RealUnchangedC(double member, double v, int) noexcept;
    static bool DateUnchanged(const SYSTEMTIME& member, const VARIANT& v) noexcept;
    HRESULT PutText(ostrel::CCompactText& member, BSTR v, int cellID, TextCompare cmp) noexcept;
    template <class T, class M>
    static HRESULT GetPlain(T* p, const M& member, HRESULT nullHr) noexcept
    {
        if (!p)
            return nullHr;
        *p = T(member);
        return S_OK;
    }
    HRESULT PutRealA(double& member, double v, int n, int cellID) noexcept;
    HRESULT PutRealB(double& member, double v, int n, int cellID) noexcept;
    HRESULT PutRealC(double& member, double v, int n, int cellID) noexcept;
    // PutRealC of a performance value.
    HRESULT PutPerformance(size_t index, double v, int cellID) noexcept;
    HRESULT PutInt(int32_t& member, int32_t v, int cellID) noexcept;
    HRESULT PutFlag(uint8_t& member, LONG v, int cellID) noexcept;
    HRESULT GetDate(VARIANT* p, const SYSTEMTIME& member) noexcept;
    HRESULT PutDate(SYSTEMTIME& member, VARIANT v, int cellID) noexcept;
    HRESULT PutRecord(void* member, const void* v, int cellID) noexcept;
    HRESULT StoreRecordAndReport(void* member, const void* v, int cellID) noexcept;
    HRESULT GetHeld(_IData** p, const kv::ComPtr<_IData>& held) noexcept;
    HRESULT PutHeld(kv::ComPtr<_IData>& held, _IData* v, REFIID iid) noexcept;
    // Makes the resource map when it is first asked for: nothing in a plan's
    // stream or undo records holds it, and most job lines are never asked.
    HRESULT MakeResourceMap() noexcept;
    HRESULT PutDuration(BSTR v, bool fromDispatch) noexcept;
    HRESULT PutParsedDuration(ostrel::CCompactText& text, SYSTEMTIME& record, BSTR v, int cellID) noexcept;
    // The text shown for a delay record: its sign, then its normal form.
    static std::u16string DelayTextOf(const SYSTEMTIME& delay);

    // The fields of the stream and of the undo record, for writing and for
    // reading (JobLineFields.h).
    template <class Ar>
    HRESULT TransferLeadingFields(Ar& ar, uint8_t& v) noexcept;
    template <class Ar>
    HRESULT TransferTrailingFields(Ar& ar, uint8_t v) noexcept;
    template <class Ar>
    HRESULT TransferIdlePeriods(Ar& ar) noexcept;

    // The undo record without its children's.
    HRESULT WriteUndoRecord(IUndoBuffer* pBuffer) noexcept;
    HRESULT ReadUndoRecord(IUndoBuffer* buffer) noexcept;

    // Sub-lines.
    ostrel::SSubLineOwner SubLineOwner() noexcept;
    void ClearSubLines() noexcept;
    HRESULT AppendSubLineFromStream(const CLSID& clsid, IStream* pStream, IDataCache* pDataCache) noexcept;
    ILineSite* SiteObjectAsLineSite() noexcept;

public:
    // The members: one per cell, in cell order, then the members that are no
    // cells. Open to the stream, undo and cell-data code of this library and
    // to its tests; other libraries reach them only through the interfaces.
    ostrel::CCompactText m_Number, m_Code, m_Name;
    double m_Volume = -1.0;
    ostrel::CCompactText m_Unit;
    SYSTEMTIME m_StartDate{}, m_FinishDate{}, m_StartDateEarly{}, m_StartDateLate{}, m_FinishDateEarly{},
        m_FinishDateLate{};
    uint8_t m_Critical = 0;
    uint8_t m_Isolated = 1;
    int32_t m_Visible = 1;  // here and below, a few members out of cell order fill the room alignment leaves
    ostrel::CCompactText m_Duration;
    SYSTEMTIME m_DurationTime{0, 0, 0, 0, 0, 0, 0, 1};
    double m_Cost = 0, m_CostMaterials = 0, m_CostMachines = 0, m_CostWage = 0, m_CostWageMach = 0;
    int32_t m_BrigadesQuantity = 0, m_MachinesQuantity = 0;
    double m_Labour = 0, m_LabourMach = 0, m_Production = 0;
    GUID m_Guid{};
    int32_t m_DurationCalcType = 1;
    SYSTEMTIME m_Delay{};
    int32_t m_SelectingFilterFlag = 0;
    ostrel::CCompactText m_DelayText;
    int32_t m_Side = JS_EARLY;
    int32_t m_MileStone = 0;
    SYSTEMTIME m_ConstraintDate{};
    int32_t m_ConflictType = CT_NONE;
    ostrel::CCompactText m_DurationMinute, m_Comment;
    ostrel::CCompactText m_Slack, m_TotalSlack;
    ostrel::CCompactText m_CalendarSettings;
    double m_CompletionPer = 0;
    ostrel::CCompactText m_PerformedDuration;
    SYSTEMTIME m_PerformedDurationTime{0, 0, 0, 0, 0, 0, 0, 1};
    double m_ResidualVolume = 0, m_ResidualCost = 0;
    ostrel::CCompactText m_ResidualDuration;
    SYSTEMTIME m_ResidualDurationTime{0, 0, 0, 0, 0, 0, 0, 1};
    double m_ContractPriceShare = 0;
    SYSTEMTIME m_PerformedFinishDate{};
    int32_t m_VolumeCalcType = 1;
    int32_t m_PerformedMinutes = 0;
    kv::ComPtr<_IData> m_pDaysCostDistribution;
    ostrel::CCompactText m_WorkType = kJobLineTypeName;
    SYSTEMTIME m_ReportDate{};
    CPerformanceValues m_Performance;  // cells 164 to 185
    // Null until first asked for (MakeResourceMap).
    kv::ComPtr<_IData> m_pResourceMap;
    int32_t m_SlackDays = 0, m_TotalSlackDays = 0;
    // The rarely set fields; null while they all hold their defaults.
    std::unique_ptr<SJobLineRare> m_pRare;

    // The rarely set fields as they are.
    const SJobLineRare& Rare() const noexcept { return m_pRare ? *m_pRare : SJobLineRare::Defaults(); }
    // Runs edit(record) on the line's record of the rarely set fields, made
    // from the defaults first when the line has none; a record the edit
    // leaves at its defaults is not kept.
    template <class Edit>
    HRESULT EditRare(Edit&& edit) noexcept
    {
        if (!m_pRare) {
            const HRESULT made = MakeRare();
            if (FAILED(made))
                return made;
        }
        const HRESULT hr = edit(*m_pRare);
        DropRareIfDefault();
        return hr;
    }
    // The record of the rarely set fields made from the defaults when the
    // line has none (E_OUTOFMEMORY when it cannot be made).
    HRESULT MakeRare() noexcept;
    // Lets the record go when it holds the defaults only.
    void DropRareIfDefault() noexcept;

    // The undo ID and the "changed since the last record" mark.
    common::UndoSlot m_Undo;

private:
    CJobLineSite* m_pSiteObject = nullptr;  // held with a reference
    ostrel::CSubLineList m_SubLines;
    struct SHandedOutCell {
        int position;
        kv::ComPtr<_IData> data;
    };
    // A reader that asks for each cell once and lets its object go leaves
    // at most one object behind on the line, not a list of them per line.
    static constexpr size_t kMinHandedOutPruneAt = 1;
    // What the line keeps of the cells' data objects it made, from the first
    // one asked for: a loaded plan's job lines mostly never make one.
    struct SCellDataState {
        // The class objects of the cells' data types, by data class
        // (JobLineCellData.cpp), looked up once: every cell request makes a
        // new data object, and the registry is not asked again for each.
        // Declared first, so released after the objects handed out.
        kv::ComPtr<IClassFactory> factories[6];
        std::vector<SHandedOutCell> handedOut;
        size_t handedOutPruneAt = kMinHandedOutPruneAt;
    };
    std::unique_ptr<SCellDataState> m_pCellData;
    bool m_bRefreshingCells = false;
};

}  // namespace brask
