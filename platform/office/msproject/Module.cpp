// The library frame of the MS Project stand-in: its one class and registry script.
#include "ProjectApplication.h"

#include <kvcom/module.h>

namespace {

constexpr const char kApplicationScript[] = R"(
HKCR
{
    MSProject.Application = s 'Microsoft Project Application'
    {
        CLSID = s '{36D27C48-A1E8-11D3-BA55-00C04F72F325}'
    }
    NoRemove CLSID
    {
        ForceRemove {36D27C48-A1E8-11D3-BA55-00C04F72F325} = s 'Microsoft Project Application'
        {
            ProgID = s 'MSProject.Application'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

const kv::ClassEntry kClasses[] = {
    {&msproject::CLSID_ProjectApplication, &msproject::GetProjectApplicationClassObject, kApplicationScript},
};

// No type library: callers reach every member by name.
const ::kv::ModuleDescription kDescription{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
