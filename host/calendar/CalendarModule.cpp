// The calendar library: one data type, registered in "QM Data Objects".
#include "CalendarData.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {

// Gives the module macro the two tables it takes. The class table holds one entry, tying the CLSID
// to the function that supplies its class object and to the script that registers it; the other
// table names the type library.
const char kCalendarScript[] =
    KV_CLASS_SCRIPT("QMDataTypes.CalendarData", "{5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B11}", "Calendar Data", "Apartment",
                    "   val TypeID = d '210'\n"
                    "   val TypeName = s 'Calendar'\n"
                    KV_SCRIPT_IMPLEMENTED_CATEGORY_KEY("{52292294-A146-4b03-8574-FECFDEE550EC}"));

const kv::ClassEntry kClasses[] = {{&CLSID_CalendarSettings, &kvcal::GetCalendarClassObject, kCalendarScript}};
const kv::TypeLibEntry kTypeLibs[] = {
    {kv::MakeGuid("5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B10"), 1, 0, u"Korvelt Calendar 1.0 Type Library"}};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
