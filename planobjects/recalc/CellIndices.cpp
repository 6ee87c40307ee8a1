/*
 * Five constant tables turn a position in a cell enum into the name to look up and the group that
 * name belongs to. Row i describes the enumerator whose value is i, and only the order of the rows
 * ties the two, so a name and its enumerator must be added, moved or removed together. The tables
 * are initialized from constants, so they are ready even for constructors of static objects.
 */
#include "recalc/CellIndices.h"

namespace osgard {

// A missing last row would still compile: it is filled with a null name and group 0, which reads
// as a required cell. Rows of one group need not be adjacent: PerformedFinishDate, row 35, is
// alone in 'D' between rows of 'C'.
const CellName kJobCellNames[JC_COUNT] = {
    {u"Number", 0}, {u"Code", 0}, {u"Unit", 0}, {u"StartDate", 0}, {u"FinishDate", 0}, {u"StartDateEarly", 0},
    {u"StartDateLate", 0}, {u"FinishDateEarly", 0}, {u"FinishDateLate", 0}, {u"ConstraintDate", 0},
    {u"Volume", 0}, {u"Duration", 0}, {u"DurationCalcType", 0}, {u"CostMachines", 0}, {u"CostMaterials", 0},
    {u"CostWage", 0}, {u"CostWageMach", 0}, {u"Cost", 0}, {u"BrigadesQuantity", 0}, {u"MachinesQuantity", 0},
    {u"Production", 0}, {u"ID", 0}, {u"Isolated", 0}, {u"Critical", 0}, {u"Delay", 0}, {u"Labour", 0},
    {u"LabourMach", 0}, {u"Side", 0}, {u"MileStone", 0}, {u"Slack", 'A'}, {u"TotalSlack", 'A'},
    {u"CalendarSettings", 'B'}, {u"VolumeCalcType", 'C'}, {u"PerformedVolume", 'C'}, {u"CompletionPer", 'C'},
    {u"PerformedFinishDate", 'D'}, {u"PerformedCost", 'C'}, {u"BaseStartDate", 'C'},
    {u"StartDateDeviation", 'C'}, {u"BaseFinishDate", 'C'}, {u"FinishDateDeviation", 'C'},
    {u"BaseDuration", 'C'}, {u"DurationDeviation", 'C'}, {u"BaseCost", 'C'}, {u"CostDeviation", 'C'},
    {u"BaseVolume", 'C'}, {u"VolumeDeviation", 'C'}, {u"BaseLineID", 'C'}, {u"ReportDate", 'C'},
    {u"PerformedMinutes", 'C'},
};

// Critical and Delay are job names too, but are rows 3 and 4 here against 23 and 24 there.
const CellName kLinkCellNames[LC_COUNT] = {
    {u"StartJobID", 0}, {u"FinishJobID", 0}, {u"Type", 0}, {u"Critical", 0}, {u"Delay", 0},
};

// No row has a group, so every material name is required.
const CellName kMaterialCellNames[MC_COUNT] = {
    {u"Code", 0}, {u"Name", 0}, {u"Unit", 0}, {u"DaySpending", 0}, {u"Rate", 0}, {u"Duration", 0},
    {u"Spending", 0}, {u"Price", 0}, {u"Main", 0}, {u"StartDate", 0}, {u"FinishDate", 0}, {u"StartOffset", 0},
    {u"FinishOffset", 0}, {u"TotalPrice", 0}, {u"JobsGUID", 0}, {u"BaseQuantity", 0}, {u"TotalQuantity", 0},
    {u"AvailableQuantity", 0}, {u"ResourceBaseCost", 0}, {u"TotalCost", 0}, {u"ActualCost", 0},
    {u"ResourceBaseStartDate", 0}, {u"ResourceBaseFinishDate", 0}, {u"ActualQuantity", 0},
    {u"QuantityDistribution", 0},
};

// The material names in the same order with Amount put in as row 9, which moves the later rows by
// one: StartDate is 10 here, 9 for materials.
const CellName kMachineCellNames[HC_COUNT] = {
    {u"Code", 0}, {u"Name", 0}, {u"Unit", 0}, {u"DaySpending", 0}, {u"Rate", 0}, {u"Duration", 0},
    {u"Spending", 0}, {u"Price", 0}, {u"Main", 0}, {u"Amount", 0}, {u"StartDate", 0}, {u"FinishDate", 0},
    {u"StartOffset", 0}, {u"FinishOffset", 0}, {u"TotalPrice", 0}, {u"JobsGUID", 0}, {u"BaseQuantity", 0},
    {u"TotalQuantity", 0}, {u"AvailableQuantity", 0}, {u"ResourceBaseCost", 0}, {u"TotalCost", 0},
    {u"ActualCost", 0}, {u"ResourceBaseStartDate", 0}, {u"ResourceBaseFinishDate", 0}, {u"ActualQuantity", 0},
    {u"QuantityDistribution", 0},
};

// The letters 'A' to 'C' mark other names in the job table, so a group letter has to be read
// together with its table.
const CellName kCostCellNames[CC_COUNT] = {
    {u"Code", 0}, {u"Name", 0}, {u"Unit", 0}, {u"Quantity", 0}, {u"Rate", 0}, {u"Price", 0},
    {u"StartDate", 0}, {u"FinishDate", 0}, {u"StartDateOffset", 0}, {u"FinishDateOffset", 0},
    {u"Duration", 0}, {u"TotalPrice", 0}, {u"TotalAmount", 0}, {u"CostCharging", 'A'},
    {u"DaysCostDistribution", 'B'}, {u"DaysSpendingDistribution", 'C'},
};

}  // namespace osgard
