// The registry scripts of the calendar view library's classes.
#include "ClassScripts.h"

namespace orvane {

const char kCalendarFormViewTypeManagerScript[] = R"(HKCR
{
    Stavel4.CalendarFormViewTypeManager.1 = s 'CalendarFormViewType Manager Class'
    {
        CLSID = s '{5C624735-D5C4-4F45-B622-2AF59D668CCF}'
    }
    Stavel4.CalendarFormViewTypeManager = s 'CalendarFormViewType Manager Class'
    {
        CLSID = s '{5C624735-D5C4-4F45-B622-2AF59D668CCF}'
        CurVer = s 'Stavel4.CalendarFormViewTypeManager.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5C624735-D5C4-4F45-B622-2AF59D668CCF} = s 'CalendarFormViewType Manager Class'
        {
            ProgID = s 'Stavel4.CalendarFormViewTypeManager.1'
            VersionIndependentProgID = s 'Stavel4.CalendarFormViewTypeManager'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val TypeLib = s '{4568928C-2A8C-4CC0-8EFE-FC624932E385}'
            'Implemented Categories'
            {
                {65C6E3C7-9B07-42e8-B594-6A7490D415FF}
            }
        }
    }
    NoRemove 'Component Categories'
    {
        NoRemove {65C6E3C7-9B07-42e8-B594-6A7490D415FF}
        {
            val 400 = s 'QM Form View Types'
        }
    }
}
)";

const char kCalendarFormViewTypeInfoPropPageScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {9E6CE418-F2C7-41C3-9EE4-F3BCF49AE112} = s 'CalendarFormViewTypeInfoPropPage Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

}  // namespace orvane

namespace orvane {

const char kCalendarFormViewScript[] = R"(HKCR
{
    Stavel4.CalendarView.1 = s 'CalendarFormView Class'
    {
        CLSID = s '{37CF4B55-82C2-4D91-A20C-33C5288873B8}'
    }
    Stavel4.CalendarView = s 'CalendarFormView Class'
    {
        CLSID = s '{37CF4B55-82C2-4D91-A20C-33C5288873B8}'
        CurVer = s 'Stavel4.CalendarView.1'
    }
    NoRemove CLSID
    {
        ForceRemove {37CF4B55-82C2-4D91-A20C-33C5288873B8} = s 'CalendarFormView Class'
        {
            ProgID = s 'Stavel4.CalendarView.1'
            VersionIndependentProgID = s 'Stavel4.CalendarView'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val TypeLib = s '{4568928C-2A8C-4CC0-8EFE-FC624932E385}'
        }
    }
}
)";

}  // namespace orvane
