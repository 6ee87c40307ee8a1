// The cell IDs the engine resolves by name when it connects, per line family.
#pragma once

#include <cstddef>

namespace osgard {

// Values run from 0 without gaps, so an enumerator serves directly as an index into kJobCellNames,
// and JC_COUNT, being last, equals the number of cells, 50. A new cell goes before JC_COUNT, with
// its row at the same place in the table; one put in the middle shifts every later value.
enum JobCell {
    JC_Number, JC_Code, JC_Unit, JC_StartDate, JC_FinishDate, JC_StartDateEarly, JC_StartDateLate,
    JC_FinishDateEarly, JC_FinishDateLate, JC_ConstraintDate, JC_Volume, JC_Duration, JC_DurationCalcType,
    JC_CostMachines, JC_CostMaterials, JC_CostWage, JC_CostWageMach, JC_Cost, JC_BrigadesQuantity,
    JC_MachinesQuantity, JC_Production, JC_ID, JC_Isolated, JC_Critical, JC_Delay, JC_Labour, JC_LabourMach,
    JC_Side, JC_MileStone, JC_Slack, JC_TotalSlack, JC_CalendarSettings, JC_VolumeCalcType, JC_PerformedVolume,
    JC_CompletionPer, JC_PerformedFinishDate, JC_PerformedCost, JC_BaseStartDate, JC_StartDateDeviation,
    JC_BaseFinishDate, JC_FinishDateDeviation, JC_BaseDuration, JC_DurationDeviation, JC_BaseCost,
    JC_CostDeviation, JC_BaseVolume, JC_VolumeDeviation, JC_BaseLineID, JC_ReportDate, JC_PerformedMinutes,
    JC_COUNT
};

// The enums are unscoped, so their enumerators share the namespace; the prefix keeps LC_Critical
// apart from JC_Critical.
enum LinkCell { LC_StartJobID, LC_FinishJobID, LC_Type, LC_Critical, LC_Delay, LC_COUNT };

// Not interchangeable with MachineCell: the two agree only up to Main, value 8.
enum MaterialCell {
    MC_Code, MC_Name, MC_Unit, MC_DaySpending, MC_Rate, MC_Duration, MC_Spending, MC_Price, MC_Main,
    MC_StartDate, MC_FinishDate, MC_StartOffset, MC_FinishOffset, MC_TotalPrice, MC_JobsGUID, MC_BaseQuantity,
    MC_TotalQuantity, MC_AvailableQuantity, MC_ResourceBaseCost, MC_TotalCost, MC_ActualCost,
    MC_ResourceBaseStartDate, MC_ResourceBaseFinishDate, MC_ActualQuantity, MC_QuantityDistribution, MC_COUNT
};

// HC_Amount, value 9, has no material counterpart, so code shared by both families cannot use one
// index for the cells after it.
enum MachineCell {
    HC_Code, HC_Name, HC_Unit, HC_DaySpending, HC_Rate, HC_Duration, HC_Spending, HC_Price, HC_Main, HC_Amount,
    HC_StartDate, HC_FinishDate, HC_StartOffset, HC_FinishOffset, HC_TotalPrice, HC_JobsGUID, HC_BaseQuantity,
    HC_TotalQuantity, HC_AvailableQuantity, HC_ResourceBaseCost, HC_TotalCost, HC_ActualCost,
    HC_ResourceBaseStartDate, HC_ResourceBaseFinishDate, HC_ActualQuantity, HC_QuantityDistribution, HC_COUNT
};

// The last three, from CC_CostCharging at 13, are the ones whose rows carry a group.
enum CostCell {
    CC_Code, CC_Name, CC_Unit, CC_Quantity, CC_Rate, CC_Price, CC_StartDate, CC_FinishDate, CC_StartDateOffset,
    CC_FinishDateOffset, CC_Duration, CC_TotalPrice, CC_TotalAmount, CC_CostCharging, CC_DaysCostDistribution,
    CC_DaysSpendingDistribution, CC_COUNT
};

// A name of the table and its optional group ('\0' when the name is required).
struct CellName {
    // Points to a string literal in the tables, so it stays valid for the whole run and is not to
    // be freed.
    const char16_t* name;
    // The tables write the number 0, which equals '\0' and not the digit character '0'.
    char group;
};

// Constants at namespace scope are private to their source file by default; extern here lets other
// files link to the tables. The bound is part of the type, so sizeof works on them without seeing
// the rows.
extern const CellName kJobCellNames[JC_COUNT];
extern const CellName kLinkCellNames[LC_COUNT];
extern const CellName kMaterialCellNames[MC_COUNT];
extern const CellName kMachineCellNames[HC_COUNT];
extern const CellName kCostCellNames[CC_COUNT];

}  // namespace osgard
