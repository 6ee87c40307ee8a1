// The recalc module of a plan master: reads the change items of each Recalc
// call, hands them to the engine, and drives the full recalculation through
// command items it posts to itself (schedule -> all -> done).
#pragma once

#include "idl/QMPlanningObjectsLibrary.h"

namespace osgard {

HRESULT CreatePlanMasterRecalcModule(REFIID riid, void** ppv) noexcept;
HRESULT GetPlanMasterRecalcModuleClassObject(REFIID riid, void** ppv) noexcept;

inline constexpr const char16_t* kErrInit = u"Ошибка инициализации расчетного модуля";
inline constexpr const char16_t* kErrNoMaster = u"Указатель на мастер равен нулю.";
inline constexpr const char16_t* kErrNoContext = u"Указатель на контекст изменений равен нулю.";
inline constexpr const char16_t* kErrUnknown = u"Неопознанная ошибка пересчета PlanMasterRecalcModule.";

}  // namespace osgard
