// Type library QMPlanningObjectsLibrary (library Osgard): the plan master's
// recalc module, the time-division data type and the classes of the plan's
// import/export, database, report and property-page modules.
//
// IData and IDataSite belong to this library too; they live in idl/Data.h so
// that every data-object library can share them.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include <cstddef>

#include "idl/Data.h"
#include "idl/Undo.h"

inline constexpr GUID LIBID_QMPlanningObjectsLibrary = kv::MakeGuid("698D1D23-65CF-495C-87F3-7C5C68CC95C5");
inline constexpr kv::TypeLibEntry kQMPlanningObjectsLibrary = {
    LIBID_QMPlanningObjectsLibrary, 1, 0, u"QMPlanningObjects 1.0 Type Library"};

// ---------------------------------------------------------------------------
// Recalc module

// DISPID of _IRecalcModule::Recalc.
inline constexpr DISPID DISPID_RECALCMODULE_RECALC = 1;

// The face a master calls whenever the data of its form changed.
struct _IRecalcModule : IDispatch {
    KV_INTERFACE_ID(IDispatch, "19ADF4CF-3FE0-400B-B030-A1E72686DEB7");
    virtual HRESULT Recalc() noexcept = 0;  // 7 [1]
};

// The master sites each module it creates; the site answers
// IRecalcModuleSite (idl/Host.h) and the module reaches its master only
// through IRecalcModuleSite::GetMaster with the cookie given here.
struct IRecalcModule : IUnknown {
    KV_INTERFACE_ID(IUnknown, "FDF959B6-60BD-44A4-A06A-4A3FECD190AF");
    virtual HRESULT SetSite(IUnknown* pSite, DWORD dwCookie) noexcept = 0;  // 3: null detaches
};

// ---------------------------------------------------------------------------
// Time-division data

// One period of a value distributed over time. In absolute mode begin and end
// are calendar date-times; in relative mode only wDay, wHour and wMinute count
// (an offset from the project start).
struct STimeDivision {
    SYSTEMTIME stBegin;
    SYSTEMTIME stEnd;
    double dblValue;
};
static_assert(sizeof(STimeDivision) == 40 && offsetof(STimeDivision, stEnd) == 16 &&
                  offsetof(STimeDivision, dblValue) == 32,
              "a period is stored as 40 bytes");

// Modes of ITimeDivisionData::SetMode.
enum : int { TDM_RELATIVE = 0, TDM_ABSOLUTE = 1 };

// "Disp-Интерфейс объекта данных: Распределение по времени"
struct _ITimeDivisionData : _IData {
    KV_INTERFACE_ID(_IData, "38C6F91A-8257-43C9-A616-B6547D30DA93");
};

// "Интерфейс объекта данных: Распределение по времени"
struct ITimeDivisionData : IData {
    KV_INTERFACE_ID(IData, "FEA48B92-3C59-486D-9FB0-3E6372AB2717");
    virtual HRESULT Set(STimeDivision* pDivision) noexcept = 0;              // 7 "Задать данные на определенный день"
    virtual HRESULT Add(STimeDivision* pDivision) noexcept = 0;              // 8 "Добавить(сложить) данные на определенный день"
    virtual HRESULT Get(int iIndex, STimeDivision* pDivision) noexcept = 0;  // 9 "Получить отрезок"
    virtual HRESULT GetSize(int* piSize) noexcept = 0;                       // 10 "Получить количество отрезков"
    virtual HRESULT SetMode(int iAbsolute) noexcept = 0;                     // 11 "Задать тип единиц измерения"
    virtual HRESULT GetMode(int* piAbsolute) noexcept = 0;                   // 12 "Получить тип единиц измерения"
    virtual HRESULT Clear() noexcept = 0;                                    // 13
};

// ---------------------------------------------------------------------------
// Import/export module ("Disp-интерфейс модуля импорта/экспорта")

// DISPIDs of _IKvtImportExport, in slot order.
enum : DISPID {
    DISPID_IMPORTEXPORT_IMPORTVSO = 1,
    DISPID_IMPORTEXPORT_IMPORTRAVIX = 2,
    DISPID_IMPORTEXPORT_EXPORTPROJECT = 3,
    DISPID_IMPORTEXPORT_EXPORTRAVIX = 4,
    DISPID_IMPORTEXPORT_IMPORTRAVIXEXEC = 5,
    DISPID_IMPORTEXPORT_IMPORTRAVIXRES = 6,
    DISPID_IMPORTEXPORT_SAVEPERFORMERINFO = 7,
    DISPID_IMPORTEXPORT_LOADPERFORMERINFO = 8,
    DISPID_IMPORTEXPORT_EXPORTCSV = 9,
};

// The host calls each method with the outer-objects collection ("Form", "View").
struct _IKvtImportExport : IDispatch {
    KV_INTERFACE_ID(IDispatch, "0CD817F2-E525-4E78-9C3D-2471B21A5FBF");
    virtual HRESULT ImportVso(IDispatch* pOuterObjects) noexcept = 0;          // 7 [1] "Импорт из Vessora"
    virtual HRESULT ImportRavix(IDispatch* pOuterObjects) noexcept = 0;        // 8 [2] "Импорт из Ravix Exchange"
    virtual HRESULT ExportProject(IDispatch* pOuterObjects) noexcept = 0;      // 9 [3] "Экспорт в MSProject"
    virtual HRESULT ExportRavix(IDispatch* pOuterObjects) noexcept = 0;        // 10 [4] "Экспорт в RavixExchange"
    virtual HRESULT ImportRavixExec(IDispatch* pOuterObjects) noexcept = 0;    // 11 [5] "Импорт актов из Ravix Exchange"
    virtual HRESULT ImportRavixRes(IDispatch* pOuterObjects) noexcept = 0;     // 12 [6] "Импорт ресурсов из Ravix Exchange"
    virtual HRESULT SavePerformerInfo(IDispatch* pOuterObjects) noexcept = 0;  // 13 [7]
    virtual HRESULT LoadPerformerInfo(IDispatch* pOuterObjects) noexcept = 0;  // 14 [8]
    virtual HRESULT ExportCSV(IDispatch* pOuterObjects) noexcept = 0;          // 15 [9] "Экспорт в CSV"
};

inline constexpr IID IID__IRecalcModule = _IRecalcModule::iid;
inline constexpr IID IID__IKvtImportExport = _IKvtImportExport::iid;
inline constexpr IID IID_IRecalcModule = IRecalcModule::iid;
inline constexpr IID IID__ITimeDivisionData = _ITimeDivisionData::iid;
inline constexpr IID IID_ITimeDivisionData = ITimeDivisionData::iid;

// ---------------------------------------------------------------------------
// Classes of the library, in registration order.

inline constexpr CLSID CLSID_QMPlanMasterRecalcModule = kv::MakeGuid("F10EBB97-108D-495A-9EFB-1C5B4CC6BDF9");
inline constexpr CLSID CLSID_QMPlanProjectImportExportModule = kv::MakeGuid("3EEA74CE-AF95-46C6-97B0-9BB3BF3A6BC8");
inline constexpr CLSID CLSID_QMPlanDatabaseModule = kv::MakeGuid("ABFA03EE-DE3E-4A4E-869D-66721114AC54");
inline constexpr CLSID CLSID_QMPlanReports = kv::MakeGuid("3F2C6D1E-0222-4021-B511-94C8A326A600");
inline constexpr CLSID CLSID_QMPrintPlanReport = kv::MakeGuid("73DF15FB-9439-41F2-B64A-2839BF1A1107");
inline constexpr CLSID CLSID_QMJobLineJobLenPropPage = kv::MakeGuid("3B11C00A-55A7-4ADB-A784-0D9C9E56E14F");
inline constexpr CLSID CLSID_QMJobLineResLineLinkPropPage = kv::MakeGuid("9FE5C73A-3339-4E23-AA22-405956882BB7");
inline constexpr CLSID CLSID_QMTimeDivisionData = kv::MakeGuid("95A04D3D-8796-4867-8C63-C30EC0907154");
inline constexpr CLSID CLSID_QMPlanProjectPricePropPage = kv::MakeGuid("CE9D43CD-C0BF-44C9-81CB-9C745806C433");
inline constexpr CLSID CLSID_QMPlanProjectStatPropPage = kv::MakeGuid("9984DFC4-9A63-486D-844F-FB5B17C7F577");
inline constexpr CLSID CLSID_QMPlanResourcesPropPage = kv::MakeGuid("92336EEA-5EC0-42A2-8328-A0EFB68B88F3");
inline constexpr CLSID CLSID_JobLinePerfTabPropPage = kv::MakeGuid("1821930D-6630-4ABE-B303-869F48587D83");

inline constexpr const char16_t* kProgID_PlanMasterRecalcModule = u"KVT.PlanObj.PlanMasterRecalcModule.1";
inline constexpr const char16_t* kProgID_PlanMasterRecalcModuleIndep = u"KVT.PlanObj.PlanMasterRecalcModule";
inline constexpr const char16_t* kProgID_ImportExportModule = u"KVT.PlanObj.ImportExportModule";
inline constexpr const char16_t* kProgID_DatabaseModule = u"KVT.PlanObj.DatabaseModule";
inline constexpr const char16_t* kProgID_CreateReportModule = u"KVT.PlanObj.CreateReportModule";
inline constexpr const char16_t* kProgID_PrintReportModule = u"KVT.PlanObj.PrintReportModule";
inline constexpr const char16_t* kProgID_JobLineJobLenPropPage = u"KVT.PlanObj.JobLineJobLenPropPage.1";
inline constexpr const char16_t* kProgID_JobLineResLineLinkPropPage = u"KVT.PlanObj.JobLineResLineLinkPropPage.1";
inline constexpr const char16_t* kProgID_TimeDivisionData = u"QMDataTypes.TimeDivisionDataType.1";
inline constexpr const char16_t* kProgID_TimeDivisionDataIndep = u"QMDataTypes.TimeDivisionDataType";
inline constexpr const char16_t* kProgID_PlanProjectPricePropPage = u"KVT.PlanObj.PlanProjectPricePropPage.1";
inline constexpr const char16_t* kProgID_PlanProjectStatPropPage = u"KVT.PlanObj.PlanProjectStatPropPage.1";
inline constexpr const char16_t* kProgID_PlanResourcesPropPage = u"KVT.PlanObj.PlanResourcesPropPage.1";
inline constexpr const char16_t* kProgID_JobLinePerfTabPropPage = u"KVT.PlanObj.JobLinePerfTabPropPage.1";

// Data type ID of QMTimeDivisionData (DT_TIME_DIVISION in idl/Host.h).
inline constexpr int kTimeDivisionTypeID = 207;
