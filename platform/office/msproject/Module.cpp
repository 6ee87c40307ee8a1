// The library frame of the MS Project stand-in: its one class and registry script.
#include "ProjectApplication.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {

constexpr const char kApplicationScript[] =
    KV_UNVERSIONED_CLASS_SCRIPT("MSProject.Application", "{36D27C48-A1E8-11D3-BA55-00C04F72F325}",
                                "Microsoft Project Application", "Apartment", "");

const kv::ClassEntry kClasses[] = {
    {&msproject::CLSID_ProjectApplication, &msproject::GetProjectApplicationClassObject, kApplicationScript},
};

// No type library: callers reach every member by name.
const ::kv::ModuleDescription kDescription{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
