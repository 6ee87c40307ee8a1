// The library frame of Osgard: the class table, the registry scripts and the
// entry points. Nothing here touches the process locale: number texts use
// the library's own number locale (kv::UserNumberLocale).
#include "exchange/ImportExportModule.h"
#include "exchange/database/DatabaseModule.h"
#include "pages/JobLenPropPage.h"
#include "pages/PageScripts.h"
#include "pages/PerfTabPropPage.h"
#include "pages/ProjectPricePropPage.h"
#include "pages/ProjectStatPropPage.h"
#include "pages/ResLinkPropPage.h"
#include "pages/ResourcesPropPage.h"
#include "osgard/PlanMasterRecalcModule.h"
#include "recalc/TimeDivisionData.h"
#include "reports/ReportModule.h"
#include "reports/ReportOnPrint.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {

// The class ID here is text, while kClasses pairs this script with the constant
// CLSID_QMPlanMasterRecalcModule. Both must name one class: if they differ, the registry leads COM
// to an ID for which the class table has no object. The module tests look for this same ID below
// CLSID, so a change here has to be made there too.
constexpr const char kRecalcModuleScript[] = KV_CLASS_SCRIPT(
    "KVT.PlanObj.PlanMasterRecalcModule", "{F10EBB97-108D-495A-9EFB-1C5B4CC6BDF9}", "PlanMasterRecalcModule",
    "Apartment", KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

// Written out in full, because it holds entries the macro calls in this file do not show: an
// AppID, a component category and the values TypeID and TypeName. NoRemove keeps keys shared with
// other software, such as CLSID itself, when the class is unregistered; ForceRemove clears the
// class's own key before it is written again, so no old values stay behind. The class ID occurs
// three times, under both ProgIDs and under CLSID, and must be the same in each. %MODULE% stands
// for the library's path, filled in at registration.
constexpr const char kTimeDivisionScript[] = R"(
HKCR
{
    QMDataTypes.TimeDivisionDataType.1 = s 'TimeDivisionData Object'
    {
        CLSID = s '{95A04D3D-8796-4867-8C63-C30EC0907154}'
    }
    QMDataTypes.TimeDivisionDataType = s 'TimeDivisionData Object'
    {
        CLSID = s '{95A04D3D-8796-4867-8C63-C30EC0907154}'
        CurVer = s 'QMDataTypes.TimeDivisionDataType.1'
    }
    NoRemove AppID
    {
        '{5c7b2c92-f20b-4e8f-b3bc-409e8c7e7c17}' = s 'QMDataTypes'
    }
    NoRemove 'Component Categories'
    {
        {52292294-A146-4b03-8574-FECFDEE550EC}
        {
            val 400 = s 'QM Data Objects'
        }
    }
    NoRemove CLSID
    {
        ForceRemove {95A04D3D-8796-4867-8C63-C30EC0907154} = s 'TimeDivisionData Object'
        {
            ProgID = s 'QMDataTypes.TimeDivisionDataType.1'
            VersionIndependentProgID = s 'QMDataTypes.TimeDivisionDataType'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{698D1D23-65CF-495C-87F3-7C5C68CC95C5}'
            'Implemented Categories'
            {
                {52292294-A146-4b03-8574-FECFDEE550EC}
            }
            val AppID = s '{5c7b2c92-f20b-4e8f-b3bc-409e8c7e7c17}'
            val TypeID = d '207'
            val TypeName = s 'Распред. по времени'
        }
    }
}
)";

// The three scripts in this file carry the same TypeLib ID, so a new ID for the type library has
// to be entered in each of them.
constexpr const char kImportExportScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "KVT.PlanObj.ImportExportModule", "{3EEA74CE-AF95-46C6-97B0-9BB3BF3A6BC8}", "KVT Import/Export Module", "Apartment",
    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

// Classes of the plan's import/export, database, report and property-page
// modules join this table as their subsystems arrive.
const kv::ClassEntry kClasses[] = {
    {&CLSID_QMPlanMasterRecalcModule, &osgard::GetPlanMasterRecalcModuleClassObject, kRecalcModuleScript},
    {&CLSID_QMTimeDivisionData, &osgard::GetTimeDivisionClassObject, kTimeDivisionScript},
    {&CLSID_QMPlanProjectImportExportModule, &osgard::GetImportExportModuleClassObject, kImportExportScript},
    kv::ClassEntryOf<osgard::pages::CJobLineJobLenPropPage>(CLSID_QMJobLineJobLenPropPage, osgard::pages::kJobLenPageScript),
    kv::ClassEntryOf<osgard::pages::CJobLinePerfTabPropPage>(CLSID_JobLinePerfTabPropPage, osgard::pages::kPerfTabPageScript),
    {&CLSID_QMPlanReports, &reports::GetReportModuleClassObject, reports::kReportModuleScript},
    kv::ClassEntryOf<reports::CReportOnPrint>(CLSID_QMPrintPlanReport, reports::kPrintReportScript),
    kv::ClassEntryOf<osgard::pages::CProjectPricePropPage>(CLSID_QMPlanProjectPricePropPage, osgard::pages::kProjectPricePageScript),
    kv::ClassEntryOf<osgard::pages::CProjectStatPropPage>(CLSID_QMPlanProjectStatPropPage, osgard::pages::kProjectStatPageScript),
    kv::ClassEntryOf<osgard::pages::CResourcesPropPage>(CLSID_QMPlanResourcesPropPage, osgard::pages::kResourcesPageScript),
    kv::ClassEntryOf<osgard::pages::CJobLineResLineLinkPropPage>(CLSID_QMJobLineResLineLinkPropPage, osgard::pages::kResLinkPageScript),
    {&CLSID_QMPlanDatabaseModule, &osgard::GetDatabaseModuleClassObject, osgard::kDatabaseModuleScript},
};

// Handed over beside the class table, so the library's types are declared once for the module and
// not per class.
const kv::TypeLibEntry kTypeLibs[] = {kQMPlanningObjectsLibrary};

}  // namespace

// The entry points that the tests look up by name come from here, fed by the two tables. The macro
// stands outside the unnamed namespace, since functions defined within it would have internal
// linkage and dlsym could not find them.
KV_COMPONENT_MODULE(kClasses, kTypeLibs)
