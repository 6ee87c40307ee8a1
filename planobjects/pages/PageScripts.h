// The registry scripts of the plan's property pages (their class table
// entries are in osgard/Module.cpp).
#pragma once

namespace osgard::pages {

inline constexpr char kJobLenPageScript[] = R"(HKCR
{
    KVT.PlanObj.JobLineJobLenPropPage.1 = s 'QMJobLineJobLenPropPage Class'
    {
        CLSID = s '{3B11C00A-55A7-4ADB-A784-0D9C9E56E14F}'
    }
    KVT.PlanObj.JobLineJobLenPropPage = s 'QMJobLineJobLenPropPage Class'
    {
        CLSID = s '{3B11C00A-55A7-4ADB-A784-0D9C9E56E14F}'
        CurVer = s 'KVT.PlanObj.JobLineJobLenPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {3B11C00A-55A7-4ADB-A784-0D9C9E56E14F} = s 'QMJobLineJobLenPropPage Class'
        {
            ProgID = s 'KVT.PlanObj.JobLineJobLenPropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.JobLineJobLenPropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

inline constexpr char kPerfTabPageScript[] = R"(HKCR
{
    KVT.PlanObj.JobLinePerfTabPropPage.1 = s 'JobLinePerfTabPropPage Class'
    {
        CLSID = s '{1821930D-6630-4ABE-B303-869F48587D83}'
    }
    KVT.PlanObj.JobLinePerfTabPropPage = s 'JobLinePerfTabPropPage Class'
    {
        CLSID = s '{1821930D-6630-4ABE-B303-869F48587D83}'
        CurVer = s 'KVT.PlanObj.JobLinePerfTabPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {1821930D-6630-4ABE-B303-869F48587D83} = s 'JobLinePerfTabPropPage Class'
        {
            ProgID = s 'KVT.PlanObj.JobLinePerfTabPropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.JobLinePerfTabPropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

inline constexpr char kProjectPricePageScript[] = R"(HKCR
{
    KVT.PlanObj.PlanProjectPricePropPage.1 = s 'QMPlanProjectPricePropPage Class'
    {
        CLSID = s '{CE9D43CD-C0BF-44C9-81CB-9C745806C433}'
    }
    KVT.PlanObj.PlanProjectPricePropPage = s 'QMPlanProjectPricePropPage Class'
    {
        CLSID = s '{CE9D43CD-C0BF-44C9-81CB-9C745806C433}'
        CurVer = s 'KVT.PlanObj.PlanProjectPricePropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {CE9D43CD-C0BF-44C9-81CB-9C745806C433} = s 'QMPlanProjectPricePropPage Class'
        {
            ProgID = s 'KVT.PlanObj.PlanProjectPricePropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.PlanProjectPricePropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

inline constexpr char kProjectStatPageScript[] = R"(HKCR
{
    KVT.PlanObj.PlanProjectStatPropPage.1 = s 'QMPlanProjectStatPropPage Class'
    {
        CLSID = s '{9984DFC4-9A63-486D-844F-FB5B17C7F577}'
    }
    KVT.PlanObj.PlanProjectStatPropPage = s 'QMPlanProjectStatPropPage Class'
    {
        CLSID = s '{9984DFC4-9A63-486D-844F-FB5B17C7F577}'
        CurVer = s 'KVT.PlanObj.PlanProjectStatPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {9984DFC4-9A63-486D-844F-FB5B17C7F577} = s 'QMPlanProjectStatPropPage Class'
        {
            ProgID = s 'KVT.PlanObj.PlanProjectStatPropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.PlanProjectStatPropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

inline constexpr char kResourcesPageScript[] = R"(HKCR
{
    KVT.PlanObj.PlanResourcesPropPage.1 = s 'QMPlanResourcesPropPage Class'
    {
        CLSID = s '{92336EEA-5EC0-42A2-8328-A0EFB68B88F3}'
    }
    KVT.PlanObj.PlanResourcesPropPage = s 'QMPlanResourcesPropPage Class'
    {
        CLSID = s '{92336EEA-5EC0-42A2-8328-A0EFB68B88F3}'
        CurVer = s 'KVT.PlanObj.PlanResourcesPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {92336EEA-5EC0-42A2-8328-A0EFB68B88F3} = s 'QMPlanResourcesPropPage Class'
        {
            ProgID = s 'KVT.PlanObj.PlanResourcesPropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.PlanResourcesPropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

inline constexpr char kResLinkPageScript[] = R"(HKCR
{
    KVT.PlanObj.JobLineResLineLinkPropPage.1 = s 'QMJobLineResLineLinkPropPage Class'
    {
        CLSID = s '{9FE5C73A-3339-4E23-AA22-405956882BB7}'
    }
    KVT.PlanObj.JobLineResLineLinkPropPage = s 'QMJobLineResLineLinkPropPage Class'
    {
        CLSID = s '{9FE5C73A-3339-4E23-AA22-405956882BB7}'
        CurVer = s 'KVT.PlanObj.JobLineResLineLinkPropPage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {9FE5C73A-3339-4E23-AA22-405956882BB7} = s 'QMJobLineResLineLinkPropPage Class'
        {
            ProgID = s 'KVT.PlanObj.JobLineResLineLinkPropPage.1'
            VersionIndependentProgID = s 'KVT.PlanObj.JobLineResLineLinkPropPage'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

// A second script of the performance page, with its type library; the class
// table does not run it.
inline constexpr char kPerfTabTypeLibScript[] = R"(HKCR
{
    KVT.PlanObj.JobLinePerfTab.1 = s 'JobLinePerfTab Class'
    {
        CLSID = s '{1821930D-6630-4ABE-B303-869F48587D83}'
    }
    KVT.PlanObj.JobLinePerfTab = s 'JobLinePerfTab Class'
    {
        CLSID = s '{1821930D-6630-4ABE-B303-869F48587D83}'
        CurVer = s 'KVT.PlanObj.JobLinePerfTab.1'
    }
    NoRemove CLSID
    {
        ForceRemove {1821930D-6630-4ABE-B303-869F48587D83} = s 'JobLinePerfTab Class'
        {
            ProgID = s 'KVT.PlanObj.JobLinePerfTab.1'
            VersionIndependentProgID = s 'KVT.PlanObj.JobLinePerfTab'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{698D1D23-65CF-495C-87F3-7C5C68CC95C5}'
        }
    }
}
)";

}  // namespace osgard::pages
