// The plan form's database module ("KVT.PlanObj.DatabaseModule"): fills the
// plan from Vessora's rate database (rates as jobs with their resources,
// machines and materials into the plan's lists), registers that database,
// assigns alternative job codes from a rate base of Vessora's native engine,
// opens the link editing dialog for the links a view hands over and starts
// the report module. Each method takes the outer objects of the call.
#pragma once

#include <kvcom/unknown.h>

namespace osgard {

HRESULT GetDatabaseModuleClassObject(REFIID riid, void** ppv) noexcept;

inline constexpr char kDatabaseModuleScript[] = R"(
HKCR
{
    KVT.PlanObj.DatabaseModule = s 'KVT Database Module'
    {
        CLSID = s '{ABFA03EE-DE3E-4A4E-869D-66721114AC54}'
    }
    NoRemove CLSID
    {
        ForceRemove {ABFA03EE-DE3E-4A4E-869D-66721114AC54} = s 'KVT Database Module'
        {
            ProgID = s 'KVT.PlanObj.DatabaseModule'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{698D1D23-65CF-495C-87F3-7C5C68CC95C5}'
        }
    }
}
)";

}  // namespace osgard
