// The resource data types' library: five data types in "QM Data Objects".
#include "ResourceTypes.h"

#include "common/DataTypeScript.h"

#include <kvcom/module.h>

#include "idl/ResourceData.h"

namespace {

const char kDaysCostScript[] = KV_DATA_TYPE_SCRIPT("DaysCostDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B11}",
                                                 "211", "DaysCostDistribution");
// The last argument repeats the kTypeName of CResourceMapData as plain text. Nothing here ties the
// two together, so a rename has to be made in both places.
const char kResourceMapScript[] =
    KV_DATA_TYPE_SCRIPT("ResourceMapData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B12}", "212", "ResourceMap");
const char kQuantityScript[] = KV_DATA_TYPE_SCRIPT("QuantityDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B13}",
                                                 "213", "QuantityDistribution");
const char kJobsGuidScript[] =
    KV_DATA_TYPE_SCRIPT("JobsGUIDData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B14}", "214", "JobsGUID");
const char kSumPriceScript[] = KV_DATA_TYPE_SCRIPT("SumPriceDistributionData", "{6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B15}",
                                                 "215", "SumPriceDistribution");

// Each row joins a class ID, the function that gives its class object and the script of the same
// type. The columns are matched by hand: a new type needs its script above and all three entries
// in one row.
const kv::ClassEntry kClasses[] = {
    {&CLSID_DaysCostDistributionData, &kvres::DaysCostDistributionClassObject, kDaysCostScript},
    {&CLSID_ResourceMapData, &kvres::ResourceMapClassObject, kResourceMapScript},
    {&CLSID_QuantityDistributionData, &kvres::QuantityDistributionClassObject, kQuantityScript},
    {&CLSID_JobsGUIDData, &kvres::JobsGUIDClassObject, kJobsGuidScript},
    {&CLSID_SumPriceDistributionData, &kvres::SumPriceDistributionClassObject, kSumPriceScript},
};
// The 1, 0 goes with the 1.0 in the library's name; the two change together.
const kv::TypeLibEntry kTypeLibs[] = {
    {kv::MakeGuid("6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B10"), 1, 0, u"Korvelt Resource Data 1.0 Type Library"}};

}  // namespace

// Both tables are passed whole, so a row added above needs no count changed here.
KV_COMPONENT_MODULE(kClasses, kTypeLibs)
