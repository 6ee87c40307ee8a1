// The host's resource data types: the values held by the distribution and
// link cells of jobs and resource lines.
//
//   DaysCostDistributionData  IDaysCostDistribution, a job's or resource's value per working day
//                             IDaysValues
//   ResourceMapData           IResourceMap           the resource records copied into a base-plan line
//   QuantityDistributionData  IQuantityDistribution  a resource sub-line's quantity over its job's working time
//   JobsGUIDData              IResourceJobLinks,     the (job ID, resource sub-line ID) pairs of a
//                             IResourceJobList       resource line
//   SumPriceDistributionData  ISumPriceDistribution  a base-plan line's cost over its working time
//
// Every one is also a data object (IData, _IData), keeps undo records
// (IPersistUndo) and writes a self-delimiting stream (host/resources/FORMATS.md),
// so that it can sit inline in the stream of the line that holds it
// (IPersistMemberData).
//
// Slots that no caller names are placeholders (E_NOTIMPL) so that every named
// method stands at its slot; slot numbers count IUnknown's three methods.
// Made-up identifiers (no published value exists): the IIDs of
// IDaysCostDistribution, IResourceMap and IPersistMemberData (the values the
// job line library already asks for), every class ID below and the type
// library's ID. Placeholder slots answer E_NOTIMPL.
#pragma once

#include <kvcom/unknown.h>

#include "idl/Data.h"

struct IStream;
struct ILine;
struct IForm;

// ---------------------------------------------------------------------------
// Persistence inside the holder's own stream: the data must delimit itself,
// since the holder goes on reading after it.
struct IPersistMemberData : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E13");
    virtual HRESULT Load(IStream* pStream) noexcept = 0;  // 3
    virtual HRESULT Save(IStream* pStream) noexcept = 0;  // 4
};

// ---------------------------------------------------------------------------
// Values per working day, numbered from 0 in the order they were added.
// The object is its own _IData (holders keep it as _IData).
struct IDaysCostDistribution : _IData {
    KV_INTERFACE_ID(_IData, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E11");
    virtual HRESULT GetCount(int* pCount) noexcept = 0;                    // 20
    virtual HRESULT Clear() noexcept = 0;                                  // 21
    virtual HRESULT Add(double value) noexcept = 0;                        // 22: appends
    // An index outside 0..count-1 gives E_INVALIDARG and 0.0.
    virtual HRESULT GetDayValue(int index, double* pValue) noexcept = 0;   // 23
    virtual HRESULT GetTotal(double* pTotal) noexcept = 0;                 // 24: the sum of every entry
    // Replaces the value of an entry (E_INVALIDARG outside 0..count-1).
    virtual HRESULT SetAt(int index, double value) noexcept = 0;           // 25
};

// The values of a DaysCostDistributionData given as a whole, for a writer
// that replaces them all and most often finds them held already.
struct IDaysValues : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E14");
    // The values become `values` as Clear and then Add of each would make
    // them (a value that is not finite is left out), each step told to the
    // holder as those calls tell it; S_FALSE, with nothing changed or told,
    // when the values held are those already, bit for bit.
    virtual HRESULT Assign(const double* values, int count) noexcept = 0;
};

// ---------------------------------------------------------------------------
// A resource record as the cost distribution hands it over (by value; the
// strings stay the caller's: the map copies them).
inline constexpr int RESOURCE_MAP_SEGMENTS = 10;

struct RESOURCE_MAP_RECORD {
    SYSTEMTIME start;
    SYSTEMTIME finish;
    SYSTEMTIME segments[RESOURCE_MAP_SEGMENTS][2];  // (from, to); unused pairs all zero
    BSTR Code;
    BSTR Name;
    BSTR Unit;
    BSTR Price;
    double quantityPerMinute;
    int profile;    // 0..7, -1 none
    int daysMoved;
    int charging;   // 0 spread, 1 at the start, 2 at the finish
    int reserved;
};

// The second argument of AddResource: eight bytes the caller does not set,
// then the entry's amount (the cost per working minute for charging 0, the
// whole cost otherwise).
struct RESOURCE_MAP_AMOUNT {
    LONGLONG reserved;
    double amount;
};

struct IResourceMap : _IData {
    KV_INTERFACE_ID(_IData, "3C1E6A52-8F0B-4E7D-9A61-0B2F4D7C5E12");
    virtual HRESULT Clear() noexcept = 0;                                                      // 20
    virtual HRESULT AddResource(RESOURCE_MAP_RECORD record, RESOURCE_MAP_AMOUNT amount) noexcept = 0;  // 21
    virtual HRESULT GetCount(int* pCount) noexcept = 0;                                        // 22
    // A copy of a record: its strings are new BSTRs the caller frees.
    virtual HRESULT GetResource(int index, RESOURCE_MAP_RECORD* pRecord, double* pAmount) noexcept = 0;  // 23
};

// ---------------------------------------------------------------------------
// The quantity of a resource sub-line spread evenly over the working time of
// its job's calendar between the sub-line's "StartDate" and "FinishDate"; the
// quantity is the sub-line's "Rate" times the job's "Volume", its cost that
// quantity times the sub-line's "Price".
struct IQuantityDistribution : IData {
    KV_INTERFACE_ID(IData, "8FAF003D-85A4-4A5D-97C2-529450182788");
    // Reads the sub-line, its job and the calendar again.
    virtual HRESULT Rebuild(ILine* pSubLine) noexcept = 0;                                                  // 7
    virtual HRESULT GetPeriodQuantity(ILine* pSubLine, SYSTEMTIME from, SYSTEMTIME to, double* pOut) noexcept = 0;  // 8
    virtual HRESULT GetPeriodCost(ILine* pSubLine, SYSTEMTIME from, SYSTEMTIME to, double* pOut) noexcept = 0;      // 9
    virtual HRESULT GetTotalQuantity(ILine* pSubLine, double* pOut) noexcept = 0;                           // 10
    virtual HRESULT GetTotalCost(ILine* pSubLine, double* pOut) noexcept = 0;                               // 11
    virtual HRESULT Reserved12() noexcept = 0;                                                              // 12
    virtual HRESULT Reserved13() noexcept = 0;                                                              // 13
    // The form whose "Calendar" serves when the job gives none (not held:
    // the form owns the plan that holds this object).
    virtual HRESULT SetForm(IForm* pForm) noexcept = 0;                                                     // 14

    // Other names callers use for the same operations.
    HRESULT Recalc(ILine* l) noexcept { return Rebuild(l); }
    HRESULT GetQuantity(ILine* l, SYSTEMTIME f, SYSTEMTIME t, double* o) noexcept { return GetPeriodQuantity(l, f, t, o); }
    HRESULT GetCost(ILine* l, SYSTEMTIME f, SYSTEMTIME t, double* o) noexcept { return GetPeriodCost(l, f, t, o); }
    HRESULT CostBetween(ILine* l, SYSTEMTIME f, SYSTEMTIME t, double* o) noexcept { return GetPeriodCost(l, f, t, o); }
    HRESULT GetTotal(ILine* l, double* o) noexcept { return GetTotalQuantity(l, o); }
};

// ---------------------------------------------------------------------------
// The "JobsGUID" list: ordered (job ID, resource sub-line ID) pairs; each ID
// travels as a GuidData object (IGuidData). Two faces: one to read, one to
// change.
struct IResourceJobLinks : IData {
    KV_INTERFACE_ID(IData, "104C04AD-41D5-4410-85E9-82237FA45A5C");
    virtual HRESULT GetCount(int* pCount) noexcept = 0;  // 7
    virtual HRESULT Links8() noexcept = 0;
    virtual HRESULT Links9() noexcept = 0;
    virtual HRESULT Links10() noexcept = 0;
    virtual HRESULT Links11() noexcept = 0;
    virtual HRESULT Links12() noexcept = 0;
    virtual HRESULT Links13() noexcept = 0;
    virtual HRESULT Links14() noexcept = 0;
    virtual HRESULT Links15() noexcept = 0;
    // Both IDs as new GuidData objects (one reference each for the caller).
    virtual HRESULT GetAt(int index, IUnknown** ppJobID, IUnknown** ppSubLineID) noexcept = 0;  // 16

    HRESULT GetPair(int i, IUnknown** j, IUnknown** s) noexcept { return GetAt(i, j, s); }
};

// The same pairs read as plain IDs, for a caller that walks the whole list:
// no GuidData object is made for either ID.
struct IResourceJobPairs : IUnknown {
    KV_INTERFACE_ID(IUnknown, "9FBE0D50-6CCA-43EB-B02F-E2972C619DF9");
    virtual HRESULT GetPairIDs(int index, GUID* pJobID, GUID* pSubLineID) noexcept = 0;
};

struct IResourceJobList : IData {
    KV_INTERFACE_ID(IData, "978AD8BD-F525-4321-A139-BD0CE43ADC20");
    virtual HRESULT List7() noexcept = 0;
    virtual HRESULT List8() noexcept = 0;
    virtual HRESULT List9() noexcept = 0;
    virtual HRESULT List10() noexcept = 0;
    virtual HRESULT List11() noexcept = 0;
    virtual HRESULT List12() noexcept = 0;
    virtual HRESULT List13() noexcept = 0;
    virtual HRESULT List14() noexcept = 0;
    virtual HRESULT List15() noexcept = 0;
    virtual HRESULT List16() noexcept = 0;
    virtual HRESULT List17() noexcept = 0;
    virtual HRESULT List18() noexcept = 0;
    virtual HRESULT List19() noexcept = 0;
    virtual HRESULT List20() noexcept = 0;
    virtual HRESULT GetCount(int* pCount) noexcept = 0;  // 21
    virtual HRESULT List22() noexcept = 0;
    virtual HRESULT List23() noexcept = 0;
    virtual HRESULT List24() noexcept = 0;
    virtual HRESULT List25() noexcept = 0;
    virtual HRESULT List26() noexcept = 0;
    virtual HRESULT Remove(int index, int flag) noexcept = 0;  // 27: flag 0
    virtual HRESULT List28() noexcept = 0;
    virtual HRESULT List29() noexcept = 0;
    virtual HRESULT List30() noexcept = 0;
    // The index of the first pair equal to (job, sub-line), -1 when absent
    // (S_OK either way). The IDs are objects answering IGuidData.
    virtual HRESULT Find(IUnknown* pJobID, IUnknown* pSubLineID, int* pIndex) noexcept = 0;  // 31
    // index = count appends; the list keeps its own copies of the IDs.
    virtual HRESULT Insert(int index, IUnknown* pJobID, IUnknown* pSubLineID) noexcept = 0;  // 32

    HRESULT FindPair(IUnknown* j, IUnknown* s, int* i) noexcept { return Find(j, s, i); }
    HRESULT RemoveAt(int i, int flag) noexcept { return Remove(i, flag); }
};

// The same faces under the names other callers give them.
using IJobLinkPairs = IResourceJobLinks;
using IJobLinkList = IResourceJobList;
using IJobsGuidList = IResourceJobList;

// ---------------------------------------------------------------------------
// A base-plan line's "Cost" spread evenly over the working time between its
// "StartDate" and "FinishDate", in the calendar of its job ("JobID").
struct ISumPriceDistribution : IData {
    KV_INTERFACE_ID(IData, "9F94DA0F-6652-4FFE-BB21-ED2834264F87");
    virtual HRESULT SumBetween(IForm* pForm, ILine* pLine, SYSTEMTIME from, SYSTEMTIME to, double* pSum) noexcept = 0;  // 7
    virtual HRESULT SumAll(IForm* pForm, ILine* pLine, double* pSum) noexcept = 0;                                       // 8
    // As SumBetween with the form given to SetForm.
    virtual HRESULT GetCost(ILine* pLine, SYSTEMTIME from, SYSTEMTIME to, double* pSum) noexcept = 0;                    // 9
    virtual HRESULT SetForm(IForm* pForm) noexcept = 0;                                                                  // 10
};

// ---------------------------------------------------------------------------
inline constexpr CLSID CLSID_DaysCostDistributionData = kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B11");
inline constexpr CLSID CLSID_ResourceMapData = kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B12");
inline constexpr CLSID CLSID_QuantityDistributionData = kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B13");
inline constexpr CLSID CLSID_JobsGUIDData = kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B14");
inline constexpr CLSID CLSID_SumPriceDistributionData = kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B15");

// Data type IDs (the registry's TypeID values).
enum : int {
    DT_DAYS_COST_DISTRIBUTION = 211,
    DT_RESOURCE_MAP = 212,
    DT_QUANTITY_DISTRIBUTION = 213,
    DT_JOBS_GUID = 214,
    DT_SUM_PRICE_DISTRIBUTION = 215,
};

inline constexpr IID IID_IPersistMemberData = IPersistMemberData::iid;
inline constexpr IID IID_IDaysCostDistribution = IDaysCostDistribution::iid;
inline constexpr IID IID_IDaysValues = IDaysValues::iid;
inline constexpr IID IID_IResourceMap = IResourceMap::iid;
inline constexpr IID IID_IQuantityDistribution = IQuantityDistribution::iid;
inline constexpr IID IID_IResourceJobLinks = IResourceJobLinks::iid;
inline constexpr IID IID_IResourceJobList = IResourceJobList::iid;
inline constexpr IID IID_ISumPriceDistribution = ISumPriceDistribution::iid;
