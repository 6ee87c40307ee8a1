// The resource data types' library: five data types in "QM Data Objects".
#include "ResourceTypes.h"

#include <kvcom/module.h>

#include "idl/ResourceData.h"

namespace {

#define KVRES_DATA_SCRIPT(Name, Clsid, TypeId, TypeName)                                           \
    "HKCR {\n"                                                                                     \
    " QMDataTypes." Name ".1 = s '" Name " Object' { CLSID = s '" Clsid "' }\n"                  \
    " QMDataTypes." Name " = s '" Name " Object' { CLSID = s '" Clsid "' CurVer = s 'QMDataTypes." Name ".1' }\n" \
    " NoRemove CLSID {\n"                                                                          \
    "  ForceRemove " Clsid " = s '" Name " Object' {\n"                                           \
    "   ProgID = s 'QMDataTypes." Name ".1'\n"                                                     \
    "   VersionIndependentProgID = s 'QMDataTypes." Name "'\n"                                     \
    "   InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"                   \
    "   'Implemented Categories' { {52292294-A146-4b03-8574-FECFDEE550EC} }\n"                     \
    "   val TypeID = d '" TypeId "'\n"                                                             \
    "   val TypeName = s '" TypeName "'\n"                                                         \
    "  }\n"                                                                                        \
    " }\n"                                                                                         \
    " NoRemove 'Component Categories' { NoRemove {52292294-A146-4b03-8574-FECFDEE550EC} { val 400 = s 'QM Data Objects' } }\n" \
    "}\n"

const char kDaysCostScript[] = KVRES_DATA_SCRIPT("DaysCostDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B11}",
                                                 "211", "DaysCostDistribution");
const char kResourceMapScript[] =
    KVRES_DATA_SCRIPT("ResourceMapData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B12}", "212", "ResourceMap");
const char kQuantityScript[] = KVRES_DATA_SCRIPT("QuantityDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B13}",
                                                 "213", "QuantityDistribution");
const char kJobsGuidScript[] =
    KVRES_DATA_SCRIPT("JobsGUIDData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B14}", "214", "JobsGUID");
const char kSumPriceScript[] = KVRES_DATA_SCRIPT("SumPriceDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B15}",
                                                 "215", "SumPriceDistribution");

const kv::ClassEntry kClasses[] = {
    {&CLSID_DaysCostDistributionData, &kvres::DaysCostDistributionClassObject, kDaysCostScript},
    {&CLSID_ResourceMapData, &kvres::ResourceMapClassObject, kResourceMapScript},
    {&CLSID_QuantityDistributionData, &kvres::QuantityDistributionClassObject, kQuantityScript},
    {&CLSID_JobsGUIDData, &kvres::JobsGUIDClassObject, kJobsGuidScript},
    {&CLSID_SumPriceDistributionData, &kvres::SumPriceDistributionClassObject, kSumPriceScript},
};
const kv::TypeLibEntry kTypeLibs[] = {
    {kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B10"), 1, 0, u"Korvelt Resource Data 1.0 Type Library"}};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
