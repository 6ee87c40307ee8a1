/*
 * Describes the cells of a job line in one constant table and turns a cell ID or a cell name into
 * a row position. Callers index the table with that position, so it is the common currency between
 * both lookups and the cell objects. An ID is resolved by arithmetic on the table order, while a
 * name goes through a hash index that is built from the same table on first use. Both lookups give
 * -1 for a cell that does not exist, and nothing here changes once the index is built.
 */
#include "JobLineCells.h"

#include <kvcom/text.h>

#include <cstdint>

namespace brask {

namespace {

// Row order is part of the contract: Volume has ID 103 and so must stand at position 3. A row
// inserted in the middle shifts every later position. Names must differ by more than letter case,
// since a lookup stops at the first match. The last two columns are chosen separately: MileStone
// is held as a 32-bit integer yet shown as a Boolean, and Delay is held as a record yet shown as a
// date.
constexpr SJobCellRow kRows[] = {
    {100, u"Number", CellKind::Text, CellData::Text},
    {101, u"Code", CellKind::Text, CellData::Text},
    {102, u"Name", CellKind::Text, CellData::Text},
    {103, u"Volume", CellKind::Real, CellData::Quantity},
    {104, u"Unit", CellKind::Text, CellData::Text},
    {105, u"StartDate", CellKind::Date, CellData::Date},
    {106, u"FinishDate", CellKind::Date, CellData::Date},
    {107, u"StartDateEarly", CellKind::Date, CellData::Date},
    {108, u"StartDateLate", CellKind::Date, CellData::Date},
    {109, u"FinishDateEarly", CellKind::Date, CellData::Date},
    {110, u"FinishDateLate", CellKind::Date, CellData::Date},
    {111, u"Critical", CellKind::Flag, CellData::Boolean},
    {112, u"Isolated", CellKind::Flag, CellData::Boolean},
    {113, u"Duration", CellKind::DurationText, CellData::Text},
    {114, u"Cost", CellKind::Real, CellData::Money},
    {115, u"CostMaterials", CellKind::Real, CellData::Money},
    {116, u"CostMachines", CellKind::Real, CellData::Money},
    {117, u"CostWage", CellKind::Real, CellData::Money},
    {118, u"CostWageMach", CellKind::Real, CellData::Money},
    {119, u"BrigadesQuantity", CellKind::Int32, CellData::Integer},
    {120, u"MachinesQuantity", CellKind::Int32, CellData::Integer},
    {121, u"Labour", CellKind::Real, CellData::Money},
    {122, u"LabourMach", CellKind::Real, CellData::Money},
    {123, u"Production", CellKind::Real, CellData::Money},
    {124, u"ID", CellKind::Guid, CellData::Guid},
    {125, u"DurationCalcType", CellKind::Int32, CellData::Integer},
    {126, u"Delay", CellKind::DelayRecord, CellData::Date},
    {127, u"Side", CellKind::Int32, CellData::Integer},
    {128, u"MileStone", CellKind::Int32, CellData::Boolean},
    {129, u"ConstraintDate", CellKind::Date, CellData::Date},
    {130, u"ConflictType", CellKind::Int32, CellData::Integer},
    {131, u"DurationMinute", CellKind::Text, CellData::Text},
    {132, u"Comment", CellKind::Text, CellData::Text},
    {133, u"Visible", CellKind::Int32, CellData::Boolean},
    {134, u"Slack", CellKind::Text, CellData::Text},
    {135, u"TotalSlack", CellKind::Text, CellData::Text},
    {136, u"UsersCost", CellKind::Real, CellData::Money},
    {137, u"CalendarSettings", CellKind::Text, CellData::Text},
    {138, u"PerformedVolume", CellKind::Real, CellData::Quantity},
    {139, u"CompletionPer", CellKind::Real, CellData::Percent},
    {140, u"PerformedDuration", CellKind::DurationText, CellData::Text},
    {141, u"PerformedCost", CellKind::Real, CellData::Money},
    {142, u"ResidualVolume", CellKind::Real, CellData::Quantity},
    {143, u"ResidualCost", CellKind::Real, CellData::Money},
    {144, u"ResidualDuration", CellKind::DurationText, CellData::Text},
    {145, u"ActualStartDate", CellKind::Date, CellData::Date},
    {146, u"ActualFinishDate", CellKind::Date, CellData::Date},
    {147, u"VolumeCalcType", CellKind::Int32, CellData::Integer},
    {148, u"PerformedFinishDate", CellKind::Date, CellData::Date},
    {149, u"BaseStartDate", CellKind::Date, CellData::Date},
    {150, u"StartDateDeviation", CellKind::DurationText, CellData::Text},
    {151, u"BaseFinishDate", CellKind::Date, CellData::Date},
    {152, u"FinishDateDeviation", CellKind::DurationText, CellData::Text},
    {153, u"BaseDuration", CellKind::DurationText, CellData::Text},
    {154, u"DurationDeviation", CellKind::DurationText, CellData::Text},
    {155, u"BaseCost", CellKind::Real, CellData::Money},
    {156, u"CostDeviation", CellKind::Real, CellData::Money},
    {157, u"BaseVolume", CellKind::Real, CellData::Quantity},
    {158, u"VolumeDeviation", CellKind::Real, CellData::Quantity},
    {159, u"PerformedMinutes", CellKind::Int32, CellData::Integer},
    {160, u"DaysCostDistribution", CellKind::DataObject, CellData::Held},
    {161, u"WorkType", CellKind::Text, CellData::Text},
    {162, u"BaseLineID", CellKind::Guid, CellData::Guid},
    {163, u"ReportDate", CellKind::Date, CellData::Date},
    {164, u"PerformedWorksActualVolume", CellKind::Real, CellData::Money},
    {165, u"PerformedWorksActualCost", CellKind::Real, CellData::Money},
    {166, u"PlannedWorksBaseVolume", CellKind::Real, CellData::Money},
    {167, u"PlannedWorksBaseCost", CellKind::Real, CellData::Money},
    {168, u"PerformedWorksBaseVolume", CellKind::Real, CellData::Money},
    {169, u"PerformedWorksBaseCost", CellKind::Real, CellData::Money},
    {170, u"ReportPerformDuration", CellKind::Real, CellData::Quantity},
    {171, u"DeviationFromCalPlan", CellKind::Real, CellData::Money},
    {172, u"DeviationFromCost", CellKind::Real, CellData::Money},
    {173, u"DeviationCostIndex", CellKind::Real, CellData::Money},
    {174, u"DeviationCalPlanIndex", CellKind::Real, CellData::Money},
    {175, u"EfficiencyKoef", CellKind::Real, CellData::Money},
    {176, u"PreliminaryEstimateEnd", CellKind::Real, CellData::Money},
    {177, u"DeviationCompletion", CellKind::Real, CellData::Money},
    {178, u"PerformanceDeviationFromPlan", CellKind::Real, CellData::Quantity},
    {179, u"DeviationOfCoursePerformance", CellKind::Real, CellData::Quantity},
    {180, u"PerformanceVolumeIndex", CellKind::Real, CellData::Quantity},
    {181, u"DeviationVolumeIndex", CellKind::Real, CellData::Quantity},
    {182, u"PlannedEfficiency", CellKind::Real, CellData::Quantity},
    {183, u"CurrentPlannedEfficiency", CellKind::Real, CellData::Quantity},
    {184, u"ActualEfficiency", CellKind::Real, CellData::Quantity},
    {185, u"CurrentActualEfficiency", CellKind::Real, CellData::Quantity},
    {186, u"Performer", CellKind::Text, CellData::Text},
    {187, u"ResourceMap", CellKind::DataObject, CellData::Held},
    {188, u"SelectingFilterFlag", CellKind::Int32, CellData::Boolean},
    {189, u"Description", CellKind::Text, CellData::Text},
    {190, u"ContractPriceShare", CellKind::Real, CellData::Money},
    {191, u"Text1", CellKind::Text, CellData::Text},
    {192, u"Text2", CellKind::Text, CellData::Text},
    {193, u"Text3", CellKind::Text, CellData::Text},
    {194, u"Text4", CellKind::Text, CellData::Text},
    {195, u"Text5", CellKind::Text, CellData::Text},
    {196, u"Text6", CellKind::Text, CellData::Text},
    {197, u"Text7", CellKind::Text, CellData::Text},
    {198, u"Text8", CellKind::Text, CellData::Text},
    {199, u"Text9", CellKind::Text, CellData::Text},
    {200, u"Text10", CellKind::Text, CellData::Text},
    {201, u"AltCode", CellKind::Text, CellData::Text},
};
// The loops and range checks below repeat this count as a literal, so a new row means changing
// them together with this line.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 102);

}  // namespace

// The span views the static array itself, so it stays valid for the life of the program and
// nothing is copied.
std::span<const SJobCellRow> JobLineCellTable() noexcept { return kRows; }

int FindCellRowByID(int id) noexcept
{
    // ID 103 gives 3, the position of Volume.
    const int direct = id - 100;
    // The range tests come first because they guard the array read; the ID comparison then
    // confirms that the row really sits where the arithmetic puts it.
    if (direct >= 0 && direct < 102 && kRows[direct].id == id)
        return direct;
    // Reached only when the direct position misses. While the IDs run without gaps from 100 to 201
    // this scan finds nothing, so an unknown ID costs one full pass; it would matter if a row ever
    // left its place.
    for (int i = 0; i < 102; ++i)
        if (kRows[i].id == id)
            return i;
    return -1;
}

namespace {

// A name's hash over its upper-cased characters, as the names are compared.
uint32_t NameHash(std::u16string_view name) noexcept
{
    // Unsigned arithmetic wraps on overflow, which the multiplication below relies on.
    uint32_t h = 2166136261u;
    for (char16_t c : name) {
        // Folding case here makes "code" and "CODE" start at the same slot. The folding has to
        // agree with the comparison in FindCellRowByName, or a name that compares equal could be
        // searched for in the wrong chain.
        h ^= kv::ToUpper(c);
        h *= 16777619u;
    }
    return h;
}

// The rows by the hash of their names, open addressing: a slot holds a row's
// index plus one, zero when empty. Lookups by name come for every cell read
// by name of every job line.
struct SNameIndex {
    // Must stay above the row count: both probe loops end only at an empty slot, and 102 names in
    // 256 slots leave plenty of them.
    static constexpr uint32_t kSlots = 256;
    // One byte is enough because the largest stored value is 102; more than 255 rows would need a
    // wider type.
    uint8_t slot[kSlots]{};

    SNameIndex() noexcept
    {
        for (int i = 0; i < 102; ++i) {
            uint32_t at = NameHash(kRows[i].name) % kSlots;
            // A taken slot sends the name to the next one, wrapping from 255 to 0. Nothing is ever
            // removed, so no gap can open between a name's first slot and the slot it ended in.
            while (slot[at])
                at = (at + 1) % kSlots;
            // The plus one lets row 0 be stored as 1 and stay distinct from an empty slot.
            slot[at] = uint8_t(i + 1);
        }
    }
};

}  // namespace

int FindCellRowByName(std::u16string_view name) noexcept
{
    // Built on the first call; the language makes the initialisation of a local static happen once
    // even when threads arrive together.
    static const SNameIndex index;
    // Follows the same path as the insertion, so meeting an empty slot proves that the name is not
    // in the table.
    for (uint32_t at = NameHash(name) % SNameIndex::kSlots; index.slot[at]; at = (at + 1) % SNameIndex::kSlots) {
        const int row = index.slot[at] - 1;
        // Different names can share a chain, so a filled slot is only a candidate until the text
        // itself matches.
        if (kv::EqualsNoCase(name, kRows[row].name))
            return row;
    }
    return -1;
}

}  // namespace brask
