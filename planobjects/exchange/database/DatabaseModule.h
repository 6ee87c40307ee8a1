// The plan form's database module ("KVT.PlanObj.DatabaseModule"): fills the
// plan from Vessora's rate database (rates as jobs with their resources,
// machines and materials into the plan's lists), registers that database,
// assigns alternative job codes from a rate base of Vessora's native engine,
// opens the link editing dialog for the links a view hands over and starts
// the report module. Each method takes the outer objects of the call.
#pragma once

#include <kvcom/classscript.h>
#include <kvcom/unknown.h>

namespace osgard {

HRESULT GetDatabaseModuleClassObject(REFIID riid, void** ppv) noexcept;

inline constexpr char kDatabaseModuleScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "KVT.PlanObj.DatabaseModule", "{ABFA03EE-DE3E-4A4E-869D-66721114AC54}", "KVT Database Module", "Apartment",
    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

}  // namespace osgard
