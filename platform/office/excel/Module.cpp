// The library frame of the Excel stand-in: its one class and registry script.
#include "ExcelApplication.h"

#include <kvcom/module.h>

namespace {

constexpr const char kApplicationScript[] = R"(
HKCR
{
    Excel.Application = s 'Microsoft Excel Application'
    {
        CLSID = s '{00024500-0000-0000-C000-000000000046}'
    }
    NoRemove CLSID
    {
        ForceRemove {00024500-0000-0000-C000-000000000046} = s 'Microsoft Excel Application'
        {
            ProgID = s 'Excel.Application'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    {&excel::CLSID_ExcelApplication, &excel::GetExcelApplicationClassObject, kApplicationScript},
};

// No type library: callers reach every member by name.
const ::kv::ModuleDescription kDescription{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
