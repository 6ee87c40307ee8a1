// Cell data objects of the job line: made on request from a member's value,
// sited on the job line's data site, and their edits taken back through the
// member's setter.
#include "JobLine.h"

#include "JobLineCells.h"
#include "JobLineCompanions.h"

#include "line/CellValue.h"

#include "common/CivilDays.h"
#include "common/Guarded.h"
#include "common/Numeric.h"

#include "idl/Host.h"

#include <kvcom/module.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace brask {

namespace {

struct SNumberFormat {
    int displayDecimals;
    int decimals;
};

// Used both for the data objects and for the direct reads, so the two round alike. A quantity of
// 1.23456789 is kept as 1.234568 though two decimals are displayed; a percentage takes the default
// and is kept whole, 33.6 as 34.
SNumberFormat FormatOf(CellData data) noexcept
{
    switch (data) {
    case CellData::Quantity:
        return {2, 6};
    case CellData::Money:
        return {2, 2};
    default:
        return {0, 0};
    }
}

}  // namespace

// Members by cell ID for the generic paths (data objects, edits).
#define JL_TEXT_CELLS(X)                                                                                          \
    X(JC_Number, m_Number) X(JC_Code, m_Code) X(JC_Name, m_Name) X(JC_Unit, m_Unit) X(JC_Duration, m_Duration)      \
    X(JC_DurationMinute, m_DurationMinute) X(JC_Comment, m_Comment) X(JC_Slack, m_Slack)                           \
    X(JC_TotalSlack, m_TotalSlack) X(JC_CalendarSettings, m_CalendarSettings)                                      \
    X(JC_PerformedDuration, m_PerformedDuration) X(JC_ResidualDuration, m_ResidualDuration)                        \
    X(JC_StartDateDeviation, Rare().m_StartDateDeviation) X(JC_FinishDateDeviation, Rare().m_FinishDateDeviation)                \
    X(JC_BaseDuration, Rare().m_BaseDuration) X(JC_DurationDeviation, Rare().m_DurationDeviation) X(JC_WorkType, m_WorkType)     \
    X(JC_Performer, Rare().m_Performer) X(JC_Description, Rare().m_Description) X(JC_Text1, Rare().m_Texts[0]) X(JC_Text2, Rare().m_Texts[1])  \
    X(JC_Text3, Rare().m_Texts[2]) X(JC_Text4, Rare().m_Texts[3]) X(JC_Text5, Rare().m_Texts[4]) X(JC_Text6, Rare().m_Texts[5])                \
    X(JC_Text7, Rare().m_Texts[6]) X(JC_Text8, Rare().m_Texts[7]) X(JC_Text9, Rare().m_Texts[8]) X(JC_Text10, Rare().m_Texts[9])               \
    X(JC_AltCode, Rare().m_AltCode)

// A number cell outside the performance range must be listed here: RealValue follows the pointer
// RealMember finds through this list without testing it.
#define JL_REAL_CELLS(X)                                                                                          \
    X(JC_Volume, m_Volume) X(JC_Cost, m_Cost) X(JC_CostMaterials, m_CostMaterials) X(JC_CostMachines, m_CostMachines) \
    X(JC_CostWage, m_CostWage) X(JC_CostWageMach, m_CostWageMach) X(JC_Labour, m_Labour)                           \
    X(JC_LabourMach, m_LabourMach) X(JC_Production, m_Production) X(JC_UsersCost, Rare().m_UsersCost)                     \
    X(JC_PerformedVolume, Rare().m_PerformedVolume) X(JC_CompletionPer, m_CompletionPer)                                  \
    X(JC_PerformedCost, Rare().m_PerformedCost) X(JC_ResidualVolume, m_ResidualVolume) X(JC_ResidualCost, m_ResidualCost) \
    X(JC_BaseCost, Rare().m_BaseCost) X(JC_CostDeviation, Rare().m_CostDeviation) X(JC_BaseVolume, Rare().m_BaseVolume)                 \
    X(JC_VolumeDeviation, Rare().m_VolumeDeviation) X(JC_ContractPriceShare, m_ContractPriceShare)

// JC_Critical and JC_Isolated are not in this list, as their members are read by name. Code that
// looks up a boolean cell has to test for those two before it calls IntMember.
#define JL_INT_CELLS(X)                                                                                   \
    X(JC_BrigadesQuantity, m_BrigadesQuantity) X(JC_MachinesQuantity, m_MachinesQuantity)                \
    X(JC_DurationCalcType, m_DurationCalcType) X(JC_Side, m_Side) X(JC_MileStone, m_MileStone)           \
    X(JC_ConflictType, m_ConflictType) X(JC_Visible, m_Visible) X(JC_VolumeCalcType, m_VolumeCalcType)   \
    X(JC_PerformedMinutes, m_PerformedMinutes) X(JC_SelectingFilterFlag, m_SelectingFilterFlag)

// StoreCellRecord expands this list with the bare member name and RecordMember puts "l." before
// it, so each entry must be a direct member of the job line.
#define JL_RECORD_CELLS(X)                                                                                      \
    X(JC_StartDate, m_StartDate) X(JC_FinishDate, m_FinishDate) X(JC_StartDateEarly, m_StartDateEarly)           \
    X(JC_StartDateLate, m_StartDateLate) X(JC_FinishDateEarly, m_FinishDateEarly)                              \
    X(JC_FinishDateLate, m_FinishDateLate) X(JC_Delay, m_Delay) X(JC_ConstraintDate, m_ConstraintDate)           \
    X(JC_ReportDate, m_ReportDate) X(JC_PerformedFinishDate, m_PerformedFinishDate)
// The date cells among the rarely set fields (SJobLineRare).
#define JL_RARE_RECORD_CELLS(X)                                                                                 \
    X(JC_ActualStartDate, m_ActualStartDate) X(JC_ActualFinishDate, m_ActualFinishDate)                          \
    X(JC_BaseStartDate, m_BaseStartDate) X(JC_BaseFinishDate, m_BaseFinishDate)

// The member text is pasted behind "l.", so an entry such as Rare().m_Performer becomes
// &l.Rare().m_Performer and the same case serves plain and rarely set fields.
#define JL_CASE_L(id, member) \
    case id:                  \
        return &l.member;
// Gives the address of the line's own text, not a copy; null means that the ID is not in the text
// list.
static const ostrel::CCompactText* TextMember(const CJobLine& l, int id) noexcept
{
    switch (id) { JL_TEXT_CELLS(JL_CASE_L) }
    return nullptr;
}
static const double* RealMember(const CJobLine& l, int id) noexcept
{
    switch (id) { JL_REAL_CELLS(JL_CASE_L) }
    return nullptr;
}
// The performance cells have consecutive IDs and are found by their distance from the first: that
// one is index 0, the next index 1. For other IDs the caller must be sure that the cell is a
// listed number cell.
static double RealValue(const CJobLine& l, int id) noexcept
{
    if (id >= JC_PerformedWorksActualVolume && id <= JC_CurrentActualEfficiency)
        return l.m_Performance[size_t(id - JC_PerformedWorksActualVolume)];
    return *RealMember(l, id);
}
static const int32_t* IntMember(const CJobLine& l, int id) noexcept
{
    switch (id) { JL_INT_CELLS(JL_CASE_L) }
    return nullptr;
}
// Here Rare() is added by the macro, as the rare list holds bare field names: StoreCellRecord
// needs them bare to write through EditRare.
#define JL_CASE_RARE_L(id, member) \
    case id:                       \
        return &l.Rare().member;
static const SYSTEMTIME* RecordMember(const CJobLine& l, int id) noexcept
{
    switch (id) {
        JL_RECORD_CELLS(JL_CASE_L)
        JL_RARE_RECORD_CELLS(JL_CASE_RARE_L)
    }
    return nullptr;
}

// The host data types of the cells, in the order of the job line's class objects.
static constexpr const CLSID* kCellDataClasses[] = {&CLSID_DoubleData, &CLSID_DateTimeData, &CLSID_BooleanData,
                                                    &CLSID_IntegerData, &CLSID_GuidData, &CLSID_StringData};

// The numbers are positions in kCellDataClasses and in the factories array, so a change of order
// there must be made here too. The three number kinds share one class and differ just in the
// format set on the object.
static size_t CellDataClassIndex(CellData data) noexcept
{
    switch (data) {
    case CellData::Quantity:
    case CellData::Money:
    case CellData::Percent:
        return 0;
    case CellData::Date:
        return 1;
    case CellData::Boolean:
        return 2;
    case CellData::Integer:
        return 3;
    case CellData::Guid:
        return 4;
    case CellData::Text:
    case CellData::Held:  // the held objects are the line's own and never made here
        break;
    }
    return 5;
}

HRESULT CJobLine::NewCellDataObject(CellData kind, _IData** ppData) noexcept
{
    // The class table and the array of kept factories are indexed by the same number, so a class
    // added to one of them alone stops the build.
    static_assert(std::size(kCellDataClasses) == std::extent_v<decltype(SCellDataState::factories)>);
    // The state for data objects is made on the first request, so a line never asked for one does
    // not carry it. CreateCellData relies on it being there after a successful call.
    if (!m_pCellData) {
        KV_TRY(common::Guarded([&] {
            m_pCellData = std::make_unique<SCellDataState>();
            return S_OK;
        }));
    }
    const size_t index = CellDataClassIndex(kind);
    kv::ComPtr<IClassFactory>& factory = m_pCellData->factories[index];
    // The class object is looked up on the first request for its type and then kept with the line.
    // Later objects of that type come straight from the factory; a failed lookup is tried again
    // next time.
    if (!factory) {
        HRESULT hr = CoGetClassObject(*kCellDataClasses[index], CLSCTX_ALL, nullptr, IID_IClassFactory, factory.PutVoid());
        if (FAILED(hr))
            return hr;
    }
    return factory->CreateInstance(nullptr, IID__IData, reinterpret_cast<void**>(ppData));
}

// ---------------------------------------------------------------------------
// Cell values without data objects. Each read gives what a data object made
// by CreateCellData would give: the member as WriteCellValue puts it into
// the object, as the object keeps it, and as its getter answers. Reads that
// take a conversion of the data type's own (a text read as a number, a
// number as a text) are left to the object.

namespace {

// The value the data object of a number cell keeps: rounded to the cell's
// decimals, as the double data type does on every put.
bool KeptReal(double value, CellData kind, double& kept) noexcept
{
    if (!std::isfinite(value))
        return false;  // the put fails, and so would the object's creation
    kept = common::KeptAtDecimals(value, FormatOf(kind).decimals);
    return true;
}


bool IsReal(CellData kind) noexcept
{
    return kind == CellData::Quantity || kind == CellData::Money || kind == CellData::Percent;
}

}  // namespace

// Turns an ID into its table row, or null for an unknown ID, which the read methods answer with
// E_NOTIMPL.
static const SJobCellRow* ReadableRow(int id) noexcept
{
    const int position = FindCellRowByID(id);
    return position < 0 ? nullptr : &JobLineCellTable()[size_t(position)];
}

// The number a cell's object holds: the whole value of a boolean, integer or
// GUID cell (`whole`), or the kept value of a number cell; false for other
// cells and for a number the object would not take.
static bool NumberOf(const CJobLine& l, const SJobCellRow& row, double& out, bool& whole) noexcept
{
    whole = true;
    switch (row.data) {
    case CellData::Boolean: {
        // The two flags have members of their own; the other boolean cells count by the low byte
        // of their integer, as WriteCellValue passes it on. So 256 reads as 0 and 257 as 1.
        int low = row.id == JC_Critical ? l.m_Critical
                  : row.id == JC_Isolated ? l.m_Isolated
                                          : (*IntMember(l, row.id) & 0xFF);
        out = low != 0 ? 1 : 0;
        return true;
    }
    case CellData::Integer:
        out = *IntMember(l, row.id);
        return true;
    case CellData::Guid:
        // A GUID read as a number tells just whether it is set: 0 for GUID_NULL, 1 for any other.
        out = (row.id == JC_ID ? l.m_Guid : l.Rare().m_BaseLineID) == GUID_NULL ? 0 : 1;
        return true;
    default:
        whole = false;
        // Text, date and held cells end here with false, so the caller answers E_NOTIMPL. The kind
        // is tested first, since RealValue must not be called for a cell that holds no number.
        return IsReal(row.data) && KeptReal(RealValue(l, row.id), row.data, out);
    }
}

HRESULT CJobLine::ReadCellInt(int iCellID, int* piValue) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    double number = 0;
    bool whole = false;
    // The cell is judged before the pointer: a cell that this method does not answer gives
    // E_NOTIMPL even with a null piValue.
    if (!row || !NumberOf(*this, *row, number, whole))
        return E_NOTIMPL;
    if (!piValue)
        return E_INVALIDARG;
    // The range is tested before rounding, because long has 32 bits on Windows and lround has no
    // defined result beyond it. Within the range halves go away from zero: 2.5 gives 3 and -2.5
    // gives -3.
    if (!whole && (number < INT32_MIN || number > INT32_MAX))
        return DISP_E_OVERFLOW;
    *piValue = whole ? int(number) : int(std::lround(number));
    return S_OK;
}

// Gives the value after rounding to the cell's decimals, not the member as it stands: a money
// member of 12.346 reads as 12.35.
HRESULT CJobLine::ReadCellDouble(int iCellID, double* pdValue) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    double number = 0;
    bool whole = false;
    if (!row || !NumberOf(*this, *row, number, whole))
        return E_NOTIMPL;
    if (!pdValue)
        return E_INVALIDARG;
    *pdValue = number;
    return S_OK;
}

HRESULT CJobLine::ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    if (!row || row->data != CellData::Date)
        return E_NOTIMPL;
    if (!pValue)
        return E_INVALIDARG;
    // Works on a copy, as the day of the week is filled in below and the stored record must stay
    // as it is.
    SYSTEMTIME v = *RecordMember(*this, row->id);
    // The object takes no record that is no calendar date (the all-zero
    // record among them) and then holds none; a date gets the day of the
    // week of its OLE date. OLE dates refuse the years before 100: the object
    // gives those the day of OLE day 0, a Saturday.
    if (!ostrel::CCellValue::IsDateRecord(v)) {
        *pValue = SYSTEMTIME{};
        // S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to tell a date
        // from the zero record.
        return S_FALSE;
    }
    // SYSTEMTIME counts the days of the week from Sunday as 0, which makes Saturday 6. For later
    // years the day is worked out from the calendar date, whatever the member held in that field.
    constexpr WORD kSaturday = 6;
    v.wDayOfWeek =
        v.wYear < 100 ? kSaturday : WORD(common::WeekdaySundayFirst(common::DaysFromCivil(v.wYear, v.wMonth, v.wDay)));
    *pValue = v;
    return S_OK;
}

HRESULT CJobLine::ReadCellGuid(int iCellID, GUID* pValue) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    if (!row || row->data != CellData::Guid)
        return E_NOTIMPL;
    if (!pValue)
        return E_INVALIDARG;
    *pValue = row->id == JC_ID ? m_Guid : Rare().m_BaseLineID;
    return S_OK;
}

HRESULT CJobLine::ReadCellString(int iCellID, BSTR* pbstrValue) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    if (!row || row->data != CellData::Text)
        return E_NOTIMPL;
    if (!pbstrValue)
        return E_INVALIDARG;
    // The row's kind was tested above, so the lookup is followed without a null test: each Text
    // row of the table has to appear in JL_TEXT_CELLS. The caller gets a new BSTR and frees it.
    const ostrel::CCompactText& text = *TextMember(*this, row->id);
    *pbstrValue = SysAllocStringLen(text.data(), UINT(text.size()));
    return *pbstrValue ? S_OK : E_OUTOFMEMORY;
}

HRESULT CJobLine::ViewCellString(int iCellID, LPCOLESTR* ppszText, UINT* pcchText) noexcept
{
    const SJobCellRow* row = ReadableRow(iCellID);
    if (!row || row->data != CellData::Text)
        return E_NOTIMPL;
    if (!ppszText || !pcchText)
        return E_INVALIDARG;
    // Hands out the line's own characters without a copy, so the pointer holds just as long as the
    // line lives and the text is not changed. An empty text gives a null pointer and length 0; a
    // caller that keeps the text must copy it.
    const ostrel::CCompactText& text = *TextMember(*this, row->id);
    *ppszText = text.empty() ? nullptr : text.data();
    *pcchText = UINT(text.size());
    return S_OK;
}

HRESULT CJobLine::FindCellID(LPCOLESTR pszName, int* piCellID) noexcept
{
    if (!pszName || !piCellID)
        return E_INVALIDARG;
    const int row = FindCellRowByName(pszName);
    if (row < 0)
        return E_INVALIDARG;
    *piCellID = JobLineCellTable()[size_t(row)].id;
    return S_OK;
}

HRESULT CJobLine::ReadCellData(int iCellID, _IData** ppData) noexcept
{
    if (!ppData)
        return E_POINTER;
    *ppData = nullptr;
    // Callers name a cell by ID, while CreateCellData works by table position. An ID without a row
    // is E_INVALIDARG here, not the E_NOTIMPL of the typed reads.
    const int row = FindCellRowByID(iCellID);
    if (row < 0)
        return E_INVALIDARG;
    return CreateCellData(row, ppData);
}

// Whether anyone but the job line still holds a data object it handed out.
static bool HeldElsewhere(_IData* data) noexcept
{
    // Release returns the count that is left, and the line's list owns one reference. An object
    // held by the list alone goes from 1 to 2 and back to 1, giving false; one outside holder
    // makes it 2. The caller must hold no further reference of its own.
    data->AddRef();
    return data->Release() > 1;
}

// Copies a member into a data object, both when the object is made and when RefreshHandedOutCells
// brings it up to date. The direct reads above have to follow any change made to these
// conversions.
HRESULT CJobLine::WriteCellValue(int position, _IData* data) noexcept
{
    const SJobCellRow& row = JobLineCellTable()[size_t(position)];
    switch (row.data) {
    case CellData::Quantity:
    case CellData::Money:
    case CellData::Percent:
        return data->put_Double(RealValue(*this, row.id));
    case CellData::Date: {
        kv::ComPtr<IDateTimeData> date;
        HRESULT hr = data->QueryInterface(IID_IDateTimeData, date.PutVoid());
        if (FAILED(hr))
            return hr;
        // Some records are no calendar date (a delay counts days and hours):
        // the object keeps what it can take of them.
        date->SetValue(*RecordMember(*this, row.id));
        return S_OK;
    }
    case CellData::Boolean: {
        int low = 0;
        if (row.id == JC_Critical)
            low = m_Critical;
        else if (row.id == JC_Isolated)
            low = m_Isolated;
        else
            low = *IntMember(*this, row.id) & 0xFF;
        return data->put_Int(low);
    }
    case CellData::Integer:
        return data->put_Int(*IntMember(*this, row.id));
    case CellData::Guid: {
        OLECHAR text[40] = {};
        // The object takes its GUID as text, in the braced form of 38 characters that fits the
        // buffer with its zero.
        StringFromGUID2(row.id == JC_ID ? m_Guid : Rare().m_BaseLineID, text, 40);
        kv::Bstr b(text);
        return data->put_String(b);
    }
    case CellData::Text: {
        kv::Bstr b(*TextMember(*this, row.id));
        return data->put_String(b);
    }
    case CellData::Held:
        // The held objects are the values themselves.
        break;
    }
    return S_OK;
}

HRESULT CJobLine::CreateCellData(int position, _IData** ppData) noexcept
{
    if (!ppData)
        return E_POINTER;
    *ppData = nullptr;
    if (position < 0 || position >= kJobCellCount)
        return E_INVALIDARG;
    const SJobCellRow& row = JobLineCellTable()[size_t(position)];
    kv::ComPtr<_IData> data;
    HRESULT hr = S_OK;
    if (row.data == CellData::Held) {
        // The resource map is made when it is first asked for. The cost distribution is not made
        // here, so a line that holds none gives E_FAIL below.
        if (row.id != JC_DaysCostDistribution)
            KV_TRY(MakeResourceMap());
        const kv::ComPtr<_IData>& held = row.id == JC_DaysCostDistribution ? m_pDaysCostDistribution : m_pResourceMap;
        if (!held || held->QueryInterface(IID__IData, data.PutVoid()) != S_OK)
            return E_FAIL;
    } else {
        // The cause of a failure is not passed on: a text cell reports E_OUTOFMEMORY and the other
        // kinds E_NOINTERFACE.
        if (FAILED(NewCellDataObject(row.data, data.ReleaseAndGetAddressOf())) || !data)
            return row.data == CellData::Text ? E_OUTOFMEMORY : E_NOINTERFACE;
        if (row.data == CellData::Quantity || row.data == CellData::Money || row.data == CellData::Percent) {
            kv::ComPtr<INumberFormat> format;
            hr = data->QueryInterface(IID_INumberFormat, format.PutVoid());
            if (FAILED(hr))
                return hr;
            // The format must be set before WriteCellValue, as the object rounds a number when it
            // is put. Set later, it would leave a value rounded by some other number of decimals.
            const SNumberFormat f = FormatOf(row.data);
            if (FAILED(hr = format->SetDisplayDecimals(f.displayDecimals)) || FAILED(hr = format->SetDecimals(f.decimals)))
                return hr;
        }
        if (FAILED(hr = WriteCellValue(position, data.Get())))
            return hr;
    }
    kv::ComPtr<IData> site;
    if (data->QueryInterface(IID_IData, site.PutVoid()) != S_OK)
        return E_INVALIDARG;
    // The site is set after the value is in. Writing a value tells the site, and
    // m_bRefreshingCells is not set here, so in the other order the first value could be taken for
    // an edit. The cell ID goes along to tell the site which cell the object stands for.
    hr = site->SetSite(static_cast<IDataSite*>(m_pSiteObject), ULONG(row.id));
    if (FAILED(hr))
        return hr;
    // Held objects stay out of the list, as they are the values themselves and need no refresh.
    // For the other kinds m_pCellData exists by now, since NewCellDataObject has made it.
    if (row.data != CellData::Held) {
        // Every request gets a new object; the job line keeps them while
        // others hold them, so that an undo, a load or a setter shows in
        // the objects already handed out.
        KV_TRY(common::Guarded([&] {
            // The objects their holders let go of are dropped once the list
            // has doubled since the last time: a request checks one entry
            // on average, however many objects others hold.
            if (m_pCellData->handedOut.size() >= m_pCellData->handedOutPruneAt)
                PruneHandedOutCells();
            // The list takes a reference of its own, which HeldElsewhere allows for. If the list
            // cannot grow, the call fails with *ppData still null and the new object is released.
            m_pCellData->handedOut.push_back({position, data});
            return S_OK;
        }));
    }
    *ppData = data.Detach();
    return S_OK;
}

void CJobLine::PruneHandedOutCells() noexcept
{
    std::vector<SHandedOutCell>& handedOut = m_pCellData->handedOut;
    std::erase_if(handedOut, [](const SHandedOutCell& c) { return !HeldElsewhere(c.data.Get()); });
    // The next check waits until the list is twice what is left now, but no less than
    // kMinHandedOutPruneAt: with 100 objects left, and a minimum below that, it comes at 200.
    m_pCellData->handedOutPruneAt = std::max(kMinHandedOutPruneAt, 2 * handedOut.size());
}

void CJobLine::RefreshHandedOutCells(int cellID) noexcept
{
    // A refresh that starts inside another one returns at once, so a site that reacts to a written
    // value cannot send this loop round in circles.
    if (!m_pCellData || m_pCellData->handedOut.empty() || m_bRefreshingCells)
        return;
    // Writing a value into an object tells its site: that report is the
    // job line's own and is not an edit.
    m_bRefreshingCells = true;
    // Objects nobody else holds are dropped first, so no value is written into an object that no
    // one can read.
    PruneHandedOutCells();
    // A negative cellID refreshes every object in the list; otherwise just those of the one cell,
    // of which there may be several, as each request makes a new one.
    for (const SHandedOutCell& c : m_pCellData->handedOut)
        if (cellID < 0 || JobLineCellTable()[size_t(c.position)].id == cellID)
            WriteCellValue(c.position, c.data.Get());
    m_bRefreshingCells = false;
}

// Takes an edited date that has no setter of its own. There is no comparison, and the store is
// reported through ReportToSite, so it does not set the modified mark. An ID outside the two
// record lists does nothing.
void CJobLine::StoreCellRecord(int position, const SYSTEMTIME& record) noexcept
{
    const int id = JobLineCellTable()[size_t(position)].id;
    switch (id) {
#define JL_STORE_L(id, member)                                  \
    case id:                                                    \
        std::memcpy(&member, &record, sizeof record);           \
        ReportToSite(id);                                       \
        return;
// The rarely set fields are written through EditRare, which hands over a record that may be
// changed; Rare() serves for reading.
#define JL_STORE_RARE_L(id, member)                             \
    case id:                                                    \
        EditRare([&](SJobLineRare& r) {                         \
            std::memcpy(&r.member, &record, sizeof record);     \
            return S_OK;                                        \
        });                                                     \
        ReportToSite(id);                                       \
        return;
        JL_RECORD_CELLS(JL_STORE_L)
        JL_RARE_RECORD_CELLS(JL_STORE_RARE_L)
#undef JL_STORE_L
#undef JL_STORE_RARE_L
    }
}

void CJobLine::OnCellDataEdited(int cellID, _IData* pData) noexcept
{
    // Edits are taken just while the line has a site. The refresh flag tells the line's own writes
    // from a user's: without the test each refreshed value would come back here as an edit.
    if (!m_pLineSite || !pData || m_bRefreshingCells)
        return;
    const int position = FindCellRowByID(cellID);
    if (position < 0)
        return;
    const SJobCellRow& row = JobLineCellTable()[size_t(position)];
    // Keep the job line alive while its setters report to the site.
    kv::ComPtr<IPlanJobLine> hold(this);

    // The choice goes by the row's kind, which names the sort of setter, not by its data kind: a
    // duration text and a plain text are read from the object in the same way.
    switch (row.kind) {
    case CellKind::Text:
    case CellKind::DurationText: {
        kv::Bstr text;
        if (FAILED(pData->get_String(&text)))
            return;
        switch (cellID) {
// The edit goes through the property's setter, so its comparison, parsing and report apply as for
// any other caller. The result is dropped, as this method has nothing to return it in.
#define JL_PUT_TEXT(id, prop) \
    case id:                  \
        put_##prop(text);     \
        break;
            JL_PUT_TEXT(JC_Number, Number) JL_PUT_TEXT(JC_Code, Code) JL_PUT_TEXT(JC_Name, Name)
            JL_PUT_TEXT(JC_Unit, Unit) JL_PUT_TEXT(JC_Duration, Duration) JL_PUT_TEXT(JC_DurationMinute, DurationMinute)
            JL_PUT_TEXT(JC_Comment, Comment) JL_PUT_TEXT(JC_Slack, Slack) JL_PUT_TEXT(JC_TotalSlack, TotalSlack)
            JL_PUT_TEXT(JC_CalendarSettings, CalendarSettings) JL_PUT_TEXT(JC_PerformedDuration, PerformedDuration)
            JL_PUT_TEXT(JC_ResidualDuration, ResidualDuration) JL_PUT_TEXT(JC_StartDateDeviation, StartDateDeviation)
            JL_PUT_TEXT(JC_FinishDateDeviation, FinishDateDeviation) JL_PUT_TEXT(JC_BaseDuration, BaseDuration)
            JL_PUT_TEXT(JC_DurationDeviation, DurationDeviation) JL_PUT_TEXT(JC_WorkType, WorkType)
            JL_PUT_TEXT(JC_Performer, Performer) JL_PUT_TEXT(JC_Description, Description)
            JL_PUT_TEXT(JC_Text1, Text1) JL_PUT_TEXT(JC_Text2, Text2) JL_PUT_TEXT(JC_Text3, Text3)
            JL_PUT_TEXT(JC_Text4, Text4) JL_PUT_TEXT(JC_Text5, Text5) JL_PUT_TEXT(JC_Text6, Text6)
            JL_PUT_TEXT(JC_Text7, Text7) JL_PUT_TEXT(JC_Text8, Text8) JL_PUT_TEXT(JC_Text9, Text9)
            JL_PUT_TEXT(JC_Text10, Text10) JL_PUT_TEXT(JC_AltCode, AltCode)
#undef JL_PUT_TEXT
        }
        return;
    }
    case CellKind::Real: {
        double v = 0;
        if (FAILED(pData->get_Double(&v)))
            return;
        // An edit of a performance value chooses how the job's performance is
        // counted, unless sub-jobs decide it.
        const int calcType = cellID == JC_PerformedVolume ? 1 : cellID == JC_CompletionPer ? 2 : cellID == JC_PerformedCost ? 3 : 0;
        if (calcType && m_VolumeCalcType != calcType) {
            int subJobs = 0;
            GetSubLineCount(GUID_JobLineType, &subJobs, 1);
            if (subJobs == 0)
                put_VolumeCalcType(calcType);
        }
        // The performance values share one setter that works by index, so they are taken out
        // before the switch, which has no case for them.
        if (cellID >= JC_PerformedWorksActualVolume && cellID <= JC_CurrentActualEfficiency) {
            PutPerformance(size_t(cellID - JC_PerformedWorksActualVolume), v, cellID);
            return;
        }
        switch (cellID) {
#define JL_PUT_REAL(id, prop) \
    case id:                  \
        put_##prop(v);        \
        break;
            JL_PUT_REAL(JC_Volume, Volume) JL_PUT_REAL(JC_Cost, Cost) JL_PUT_REAL(JC_CostMaterials, CostMaterials)
            JL_PUT_REAL(JC_CostMachines, CostMachines) JL_PUT_REAL(JC_CostWage, CostWage)
            JL_PUT_REAL(JC_CostWageMach, CostWageMach) JL_PUT_REAL(JC_Labour, Labour) JL_PUT_REAL(JC_LabourMach, LabourMach)
            JL_PUT_REAL(JC_Production, Production) JL_PUT_REAL(JC_UsersCost, UsersCost)
            JL_PUT_REAL(JC_PerformedVolume, PerformedVolume) JL_PUT_REAL(JC_CompletionPer, CompletionPer)
            JL_PUT_REAL(JC_PerformedCost, PerformedCost) JL_PUT_REAL(JC_ResidualVolume, ResidualVolume)
            JL_PUT_REAL(JC_ResidualCost, ResidualCost) JL_PUT_REAL(JC_BaseCost, BaseCost)
            JL_PUT_REAL(JC_CostDeviation, CostDeviation) JL_PUT_REAL(JC_BaseVolume, BaseVolume)
            JL_PUT_REAL(JC_VolumeDeviation, VolumeDeviation) JL_PUT_REAL(JC_ContractPriceShare, ContractPriceShare)
#undef JL_PUT_REAL
        }
        return;
    }
    case CellKind::Flag:
    case CellKind::Int32: {
        // The object is asked for an integer for flags and numbers alike; reducing the value to
        // what the member may hold is left to the setter, as put_MileStone does with 7.
        int v = 0;
        if (FAILED(pData->get_Int(&v)))
            return;
        switch (cellID) {
        case JC_Critical: put_Critical(v); break;
        case JC_Isolated: put_Isolated(v); break;
        case JC_BrigadesQuantity: put_BrigadesQuantity(v); break;
        case JC_MachinesQuantity: put_MachinesQuantity(v); break;
        case JC_DurationCalcType: put_DurationCalcType(v); break;
        case JC_Side: put_SideInt(v); break;
        case JC_MileStone: put_MileStone(v); break;
        case JC_Visible: put_Visible(v); break;
        case JC_VolumeCalcType: put_VolumeCalcType(v); break;
        case JC_PerformedMinutes: SetPerformedMinutes(v); break;
        // These two have setters of their own; an edit through their data
        // object is taken like any other.
        case JC_ConflictType: put_ConflictInt(v); break;
        case JC_SelectingFilterFlag: put_SelectingFilterFlag(v); break;
        }
        return;
    }
    case CellKind::Guid: {
        kv::ComPtr<IGuidData> guidData;
        GUID g{};
        // Both the interface and the value must be had, otherwise the member keeps what it has;
        // the zero GUID set above is not stored in that case.
        if (pData->QueryInterface(IID_IGuidData, guidData.PutVoid()) != S_OK || FAILED(guidData->GetGUID(&g)))
            return;
        // put_Guid takes a text, so the identifier is written out in braces and parsed again
        // there. Any other cell of this kind is taken as the base line ID, so a further GUID cell
        // would need a case of its own.
        if (cellID == JC_ID) {
            OLECHAR text[40] = {};
            StringFromGUID2(g, text, 40);
            kv::Bstr b(text);
            put_Guid(b);
        } else {
            put_BaseLineID(g);
        }
        return;
    }
    case CellKind::Date:
    case CellKind::DelayRecord: {
        kv::ComPtr<IDateTimeData> dateData;
        SYSTEMTIME st{};
        if (pData->QueryInterface(IID_IDateTimeData, dateData.PutVoid()) != S_OK || FAILED(dateData->GetValue(&st)))
            return;
        // Dates with a setter of their own go through it; the rest are stored as they are by
        // StoreCellRecord. A date cell that gains rules of its own needs a case here, or its edits
        // will pass those rules by.
        switch (cellID) {
        case JC_ActualStartDate: SetActualStartDate(st); break;
        case JC_ActualFinishDate: SetActualFinishDate(st); break;
        case JC_BaseStartDate: SetBaseStartDate(st); break;
        case JC_BaseFinishDate: SetBaseFinishDate(st); break;
        case JC_ReportDate: put_ReportDate(st); break;
        case JC_PerformedFinishDate: SetPerformedFinishDate(st); break;
        default: StoreCellRecord(position, st); break;
        }
        return;
    }
    case CellKind::DataObject:
        // The held object is the edited object itself.
        return;
    }
}

}  // namespace brask
