// The entry points of Brask and its class table.
#include <kvcom/module.h>

#include "IdleTimePageScript.h"
#include "IdleTimePropPage.h"
#include "JobLine.h"

namespace {

const char kPlanJobLineScript[] = R"(HKCR
{
    KVT.PlanJobLine.1 = s 'PlanJobLine'
    {
        CLSID = s '{EB504534-2A05-4353-B7F2-FA2C4EA69D5E}'
    }
    KVT.PlanJobLine = s 'PlanJobLine'
    {
        CLSID = s '{EB504534-2A05-4353-B7F2-FA2C4EA69D5E}'
        CurVer = s 'KVT.PlanJobLine.1'
    }
    NoRemove CLSID
    {
        ForceRemove {EB504534-2A05-4353-B7F2-FA2C4EA69D5E} = s 'PlanJobLine'
        {
            ProgID = s 'KVT.PlanJobLine.1'
            VersionIndependentProgID = s 'KVT.PlanJobLine'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}'
        }
    }
}
)";


const kv::ClassEntry kClasses[] = {
    kv::ClassEntryOf<brask::CJobLine>(CLSID_QMPlanJobLine, kPlanJobLineScript),
    kv::ClassEntryOf<brask::CIdleTimePropPage>(CLSID_QMIdleTimePropPage, brask::kIdleTimePageScript),
};
const kv::TypeLibEntry kTypeLibs[] = {kQMJobLineLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
