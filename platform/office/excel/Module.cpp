// The library frame of the Excel stand-in: its one class and registry script.
#include "ExcelApplication.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {

constexpr const char kApplicationScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "Excel.Application", "{00024500-0000-0000-C000-000000000046}", "Microsoft Excel Application", "Apartment", "");

const kv::ClassEntry kClasses[] = {
    {&excel::CLSID_ExcelApplication, &excel::GetExcelApplicationClassObject, kApplicationScript},
};

// No type library: callers reach every member by name.
const ::kv::ModuleDescription kDescription{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0};

}  // namespace

KV_COMPONENT_MODULE_DESC(kDescription)
