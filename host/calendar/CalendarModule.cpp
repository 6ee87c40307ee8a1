// The calendar library: one data type, registered in "QM Data Objects".
#include "CalendarData.h"

#include <kvcom/module.h>

namespace {

const char kCalendarScript[] = R"(HKCR
{
    QMDataTypes.CalendarData.1 = s 'Calendar Data'
    {
        CLSID = s '{5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B11}'
    }
    QMDataTypes.CalendarData = s 'Calendar Data'
    {
        CLSID = s '{5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B11}'
        CurVer = s 'QMDataTypes.CalendarData.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B11} = s 'Calendar Data'
        {
            ProgID = s 'QMDataTypes.CalendarData.1'
            VersionIndependentProgID = s 'QMDataTypes.CalendarData'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val TypeID = d '210'
            val TypeName = s 'Calendar'
            'Implemented Categories'
            {
                {52292294-A146-4b03-8574-FECFDEE550EC}
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {{&CLSID_CalendarSettings, &kvcal::GetCalendarClassObject, kCalendarScript}};
const kv::TypeLibEntry kTypeLibs[] = {
    {kv::MakeGuid("5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B10"), 1, 0, u"Korvelt Calendar 1.0 Type Library"}};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
