// The registry scripts of the plan's property pages (their class table
// entries are in osgard/Module.cpp).
#pragma once

#include <kvcom/classscript.h>

namespace osgard::pages {

inline constexpr char kJobLenPageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.JobLineJobLenPropPage", "{3B11C00A-55A7-4ADB-A784-0D9C9E56E14F}",
                    "QMJobLineJobLenPropPage Class", "Apartment", "");

inline constexpr char kPerfTabPageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.JobLinePerfTabPropPage", "{1821930D-6630-4ABE-B303-869F48587D83}",
                    "JobLinePerfTabPropPage Class", "Apartment", "");

inline constexpr char kProjectPricePageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.PlanProjectPricePropPage", "{CE9D43CD-C0BF-44C9-81CB-9C745806C433}",
                    "QMPlanProjectPricePropPage Class", "Apartment", "");

inline constexpr char kProjectStatPageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.PlanProjectStatPropPage", "{9984DFC4-9A63-486D-844F-FB5B17C7F577}",
                    "QMPlanProjectStatPropPage Class", "Apartment", "");

inline constexpr char kResourcesPageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.PlanResourcesPropPage", "{92336EEA-5EC0-42A2-8328-A0EFB68B88F3}",
                    "QMPlanResourcesPropPage Class", "Apartment", "");

inline constexpr char kResLinkPageScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.JobLineResLineLinkPropPage", "{9FE5C73A-3339-4E23-AA22-405956882BB7}",
                    "QMJobLineResLineLinkPropPage Class", "Apartment", "");

// A second script of the performance page, with its type library; the class
// table does not run it.
inline constexpr char kPerfTabTypeLibScript[] =
    KV_CLASS_SCRIPT("KVT.PlanObj.JobLinePerfTab", "{1821930D-6630-4ABE-B303-869F48587D83}", "JobLinePerfTab Class",
                    "Apartment", KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

}  // namespace osgard::pages
