// The plan catalogue holds every type, data set, property and cell that the
// system looks up by name, and the job line's cells exactly as documented.
#include "Catalogue.h"
#include "TypeManager.h"

#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

using namespace kvhost;

namespace {

// Checks the catalogue parsed from PlanCatalogueText against tables written out in the tests.
// Plan() holds the one parsed Catalogue they share and Line() finds a line type in it by name, so
// a test goes from a type name to its TypeDef, then to a cell or property, and compares ids, names
// or classes. The last two tests work on ParseCatalogue and WriteCatalogue themselves, with a
// round trip and with texts that must be refused.
const Catalogue& Plan()
{
    // The lambda runs on the first call and the static keeps its result, so later calls return the
    // same object and the catalogue is parsed once.
    static Catalogue c = [] {
        Catalogue x;
        std::string err;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns something. A parse failure is reported in the first test that
        // calls Plan(), and the tests go on with whatever x then holds.
        EXPECT_TRUE(ParseCatalogue(PlanCatalogueText(), x, &err)) << err;
        return x;
    }();
    return c;
}

// Turns a missing type into a reported failure plus an empty TypeDef, so callers can chain
// FindCellByName without a null check. The reference stays good after the call, since it names
// either an entry of the static catalogue or the static none.
const TypeDef& Line(const char16_t* name)
{
    const TypeDef* t = Plan().FindByName(TypeKind::Line, name);
    EXPECT_NE(t, nullptr) << kv::ToUtf8(name);
    static TypeDef none;
    return t ? *t : none;
}

TEST(PlanCatalogue, JobLineHasExactlyTheDocumentedCells)
{
    // The order of the rows counts, because the test compares by position. The ids run from 100 to
    // 201 without a gap, so row i holds id 100 + i: Volume, at index 3, is 103. A new job cell
    // needs a row here at the same place as in the catalogue.
    static const struct {
        int id;
        const char16_t* name;
    } kJob[] = {
        {100, u"Number"}, {101, u"Code"}, {102, u"Name"}, {103, u"Volume"}, {104, u"Unit"}, {105, u"StartDate"},
        {106, u"FinishDate"}, {107, u"StartDateEarly"}, {108, u"StartDateLate"}, {109, u"FinishDateEarly"},
        {110, u"FinishDateLate"}, {111, u"Critical"}, {112, u"Isolated"}, {113, u"Duration"}, {114, u"Cost"},
        {115, u"CostMaterials"}, {116, u"CostMachines"}, {117, u"CostWage"}, {118, u"CostWageMach"},
        {119, u"BrigadesQuantity"}, {120, u"MachinesQuantity"}, {121, u"Labour"}, {122, u"LabourMach"},
        {123, u"Production"}, {124, u"ID"}, {125, u"DurationCalcType"}, {126, u"Delay"}, {127, u"Side"},
        {128, u"MileStone"}, {129, u"ConstraintDate"}, {130, u"ConflictType"}, {131, u"DurationMinute"},
        {132, u"Comment"}, {133, u"Visible"}, {134, u"Slack"}, {135, u"TotalSlack"}, {136, u"UsersCost"},
        {137, u"CalendarSettings"}, {138, u"PerformedVolume"}, {139, u"CompletionPer"}, {140, u"PerformedDuration"},
        {141, u"PerformedCost"}, {142, u"ResidualVolume"}, {143, u"ResidualCost"}, {144, u"ResidualDuration"},
        {145, u"ActualStartDate"}, {146, u"ActualFinishDate"}, {147, u"VolumeCalcType"},
        {148, u"PerformedFinishDate"}, {149, u"BaseStartDate"}, {150, u"StartDateDeviation"},
        {151, u"BaseFinishDate"}, {152, u"FinishDateDeviation"}, {153, u"BaseDuration"},
        {154, u"DurationDeviation"}, {155, u"BaseCost"}, {156, u"CostDeviation"}, {157, u"BaseVolume"},
        {158, u"VolumeDeviation"}, {159, u"PerformedMinutes"}, {160, u"DaysCostDistribution"}, {161, u"WorkType"},
        {162, u"BaseLineID"}, {163, u"ReportDate"}, {164, u"PerformedWorksActualVolume"},
        {165, u"PerformedWorksActualCost"}, {166, u"PlannedWorksBaseVolume"}, {167, u"PlannedWorksBaseCost"},
        {168, u"PerformedWorksBaseVolume"}, {169, u"PerformedWorksBaseCost"}, {170, u"ReportPerformDuration"},
        {171, u"DeviationFromCalPlan"}, {172, u"DeviationFromCost"}, {173, u"DeviationCostIndex"},
        {174, u"DeviationCalPlanIndex"}, {175, u"EfficiencyKoef"}, {176, u"PreliminaryEstimateEnd"},
        {177, u"DeviationCompletion"}, {178, u"PerformanceDeviationFromPlan"},
        {179, u"DeviationOfCoursePerformance"}, {180, u"PerformanceVolumeIndex"}, {181, u"DeviationVolumeIndex"},
        {182, u"PlannedEfficiency"}, {183, u"CurrentPlannedEfficiency"}, {184, u"ActualEfficiency"},
        {185, u"CurrentActualEfficiency"}, {186, u"Performer"}, {187, u"ResourceMap"},
        {188, u"SelectingFilterFlag"}, {189, u"Description"}, {190, u"ContractPriceShare"}, {191, u"Text1"},
        {192, u"Text2"}, {193, u"Text3"}, {194, u"Text4"}, {195, u"Text5"}, {196, u"Text6"}, {197, u"Text7"},
        {198, u"Text8"}, {199, u"Text9"}, {200, u"Text10"}, {201, u"AltCode"},
    };
    const TypeDef& job = Line(u"Работа");
    EXPECT_EQ(job.id, TYPEID_JobLine);
    EXPECT_EQ(job.clsid, kv::MakeGuid("{EB504534-2A05-4353-B7F2-FA2C4EA69D5E}"));
    // The sizes must match before the loop, or job.cells[i] would run past the end when the
    // catalogue has fewer cells than the table has rows. The check also catches an extra cell at
    // the end, which the loop would not reach.
    ASSERT_EQ(job.cells.size(), std::size(kJob));
    for (size_t i = 0; i < std::size(kJob); ++i) {
        EXPECT_EQ(job.cells[i].id, kJob[i].id);
        EXPECT_EQ(job.cells[i].name, kJob[i].name) << kJob[i].id;
    }
}

TEST(PlanCatalogue, EveryNameTheSystemLooksUpExists)
{
    // {line type, cells the engine, processors, pages and exchanges read by name}
    static const struct {
        const char16_t* type;
        // Names that must be present, not the whole type: a line type may hold further cells, in
        // whatever order. The job line is the one pinned cell by cell, in the test above.
        std::vector<const char16_t*> cells;
    } kLines[] = {
        {u"Связь", {u"StartJobID", u"FinishJobID", u"Type", u"Critical", u"Delay"}},
        {u"Материал", {u"Code", u"Name", u"Unit", u"DaySpending", u"Rate", u"Duration", u"Spending", u"Price", u"Main",
                       u"StartDate", u"FinishDate", u"StartOffset", u"FinishOffset", u"TotalPrice", u"JobsGUID",
                       u"BaseQuantity", u"TotalQuantity", u"AvailableQuantity", u"ResourceBaseCost", u"TotalCost",
                       u"ActualCost", u"ResourceBaseStartDate", u"ResourceBaseFinishDate", u"ActualQuantity",
                       u"QuantityDistribution", u"CompletionPer", u"RemainedCost", u"RemainedQuantity",
                       u"QuantityDeviation", u"IncreaseQuantityAvailability", u"Visible", u"SelectingFilterFlag"}},
        {u"Машина", {u"Code", u"Name", u"Unit", u"DaySpending", u"Rate", u"Duration", u"Spending", u"Price", u"Main",
                     u"Amount", u"StartDate", u"FinishDate", u"StartOffset", u"FinishOffset", u"TotalPrice",
                     u"JobsGUID", u"BaseQuantity", u"TotalQuantity", u"AvailableQuantity", u"ResourceBaseCost",
                     u"TotalCost", u"ActualCost", u"ResourceBaseStartDate", u"ResourceBaseFinishDate",
                     u"ActualQuantity", u"QuantityDistribution"}},
        {u"Затраты", {u"Code", u"Name", u"Unit", u"Quantity", u"Rate", u"Price", u"StartDate", u"FinishDate",
                      u"StartDateOffset", u"FinishDateOffset", u"Duration", u"TotalPrice", u"TotalAmount", u"Amount",
                      u"Labour", u"CostWage", u"CostWageMach", u"DaysSpendingDistribution", u"UsesProfile"}},
        {u"Доп_затраты", {u"Cost", u"LinkVolume", u"CostTotal", u"CostCharging", u"Name"}},
        {u"Фильтр", {u"ID", u"DataType", u"CompareOption", u"Level", u"FilterType", u"LowerBound", u"UpperBound"}},
        {u"Базовый план работы", {u"MapRes"}},
    };
    // EXPECT keeps the loop going, so one missing name does not hide the next.
    for (const auto& l : kLines)
        for (const char16_t* cell : l.cells)
            EXPECT_NE(Line(l.type).FindCellByName(cell), nullptr) << kv::ToUtf8(l.type) << " " << kv::ToUtf8(cell);

    const TypeDef* master = Plan().FindByName(TypeKind::Master, u"План");
    // ASSERT, since master is dereferenced for each data set below.
    ASSERT_NE(master, nullptr);
    static const struct {
        const char16_t* set;
        const char16_t* lineType;
    } kSets[] = {{u"РаботыРесурсы", u"Работа"}, {u"Связи", u"Связь"}, {u"Материалы", u"Материал"},
                 {u"Машины", u"Машина"}, {u"БазовыйПлан", u"Базовый план работы"}};
    // A data set property must do more than exist: its setType has to be the id of the right line
    // type. For Связи that is the id of Связь as the catalogue itself gives it, so the table
    // repeats no ids.
    for (const auto& s : kSets) {
        const PropertyDef* p = master->FindPropertyByName(s.set);
        ASSERT_NE(p, nullptr) << kv::ToUtf8(s.set);
        EXPECT_EQ(p->type, PROPERTY_DATA_SET);
        EXPECT_EQ(p->setType, Line(s.lineType).id) << kv::ToUtf8(s.set);
    }

    // at(0) throws std::out_of_range when the catalogue has no form, which gtest reports as a
    // failure of this test; forms[0] would be undefined behaviour.
    const TypeDef& form = Plan().forms.at(0);
    for (const char16_t* name :
         {u"Calendar", u"StartDate", u"FinishDate", u"Duration", u"WorkTypeUnit", u"GroupTypeUnit", u"RoundOne",
          u"RoundRecalc", u"DurationRound", u"Filters", u"FilterUsed", u"FilterType", u"FilterAnd",
          u"FilterLevel1And", u"FilterLevel2And", u"SelectingFilterFlag", u"ReportDate", u"IsReportDateSet",
          u"KVTVER", u"SetBasePlanType", u"SelectCurDate"})
        EXPECT_NE(form.FindPropertyByName(name), nullptr) << kv::ToUtf8(name);
    EXPECT_EQ(form.FindPropertyByName(u"Filters")->setType, Line(u"Фильтр").id);
    // Modules are matched on the exact name, at whatever position in the form's list.
    for (const char16_t* module : {u"ImportExport", u"Database"})
        EXPECT_TRUE(std::any_of(form.modules.begin(), form.modules.end(),
                                [&](const ModuleDef& m) { return m.name == module; }));
}

TEST(PlanCatalogue, DistributionAndLinkCellsHoldTheResourceDataTypes)
{
    // The processors ask these cells' data for the resource data interfaces
    // (and the resource lines' "Spending" for the time division); a cell of
    // another class (or of none) fails their pass.
    static const struct {
        const char16_t* type;
        const char16_t* cell;
        // The class need not follow the cell name: DaysSpendingDistribution holds
        // CLSID_DaysCostDistributionData just as DaysCostDistribution does, and MapRes of the base
        // plan line holds the same class as ResourceMap of the job line.
        CLSID clsid;
    } kCells[] = {
        {u"Работа", u"DaysCostDistribution", CLSID_DaysCostDistributionData},
        {u"Работа", u"ResourceMap", CLSID_ResourceMapData},
        {u"Материал", u"Spending", CLSID_QMTimeDivisionData},
        {u"Машина", u"Spending", CLSID_QMTimeDivisionData},
        {u"Материал", u"JobsGUID", CLSID_JobsGUIDData},
        {u"Материал", u"QuantityDistribution", CLSID_QuantityDistributionData},
        {u"Материал", u"SumPriceDistribution", CLSID_SumPriceDistributionData},
        {u"Материал", u"DaysCostDistribution", CLSID_DaysCostDistributionData},
        {u"Материал", u"DaysSpendingDistribution", CLSID_DaysCostDistributionData},
        {u"Машина", u"JobsGUID", CLSID_JobsGUIDData},
        {u"Машина", u"QuantityDistribution", CLSID_QuantityDistributionData},
        {u"Машина", u"SumPriceDistribution", CLSID_SumPriceDistributionData},
        {u"Машина", u"DaysCostDistribution", CLSID_DaysCostDistributionData},
        {u"Машина", u"DaysSpendingDistribution", CLSID_DaysCostDistributionData},
        {u"Затраты", u"DaysCostDistribution", CLSID_DaysCostDistributionData},
        {u"Затраты", u"DaysSpendingDistribution", CLSID_DaysCostDistributionData},
        {u"Доп_затраты", u"DaysCostDistribution", CLSID_DaysCostDistributionData},
        {u"Базовый план работы", u"MapRes", CLSID_ResourceMapData},
    };
    for (const auto& c : kCells) {
        const CellDef* cell = Line(c.type).FindCellByName(c.cell);
        // A missing cell ends the test, because the next line reads through the pointer; a wrong
        // class is recorded and the loop goes on.
        ASSERT_NE(cell, nullptr) << kv::ToUtf8(c.type) << " " << kv::ToUtf8(c.cell);
        EXPECT_EQ(cell->dataClsid, c.clsid) << kv::ToUtf8(c.type) << " " << kv::ToUtf8(c.cell);
    }
}

TEST(PlanCatalogue, WrittenTextReadsBackTheSame)
{
    // The first output is the reference, not PlanCatalogueText(), so differences in layout between
    // the source text and the writer's output play no part.
    std::string once = WriteCatalogue(Plan());
    Catalogue back;
    ASSERT_TRUE(ParseCatalogue(once, back, nullptr));
    EXPECT_EQ(WriteCatalogue(back), once);
}

TEST(PlanCatalogue, MalformedTextIsRefusedWithItsLine)
{
    static const struct {
        const char* text;
        const char* where;
    } kBad[] = {
        {"line {42780CF6-21D0-406A-A0D8-58E324CE15C1} \"A\"\n cell 1 \"X\" nosuchtype\nend\n", "line 2"},
        {"line {42780CF6-21D0-406A-A0D8-58E324CE15C1} \"A\"\n cell 1 \"X\" string\n", "no end"},
        {"cell 1 \"X\" string\n", "line 1"},
        {"line {42780CF6-21D0-406A-A0D8-58E324CE15C1} \"A\"\n cell 1 \"X\" string\n cell 1 \"Y\" string\nend\n",
         "line 3"},
        {"master {36CCF499-E592-4D9C-88EB-86AA6ABFC90C} \"M\"\n property {CBA955BA-CA70-431E-A0DE-3F56111914C9} "
         "\"S\" set {00000000-0000-0000-0000-000000000001}\nend\n",
         "unknown line type"},
        {"line {bad} \"A\"\nend\n", "line 1"},
    };
    for (const auto& b : kBad) {
        Catalogue c;
        // One entry is put in beforehand, so that a refused parse that cleared or half filled its
        // target would show. With an empty catalogue, a parser that reset it before failing would
        // still look right.
        c.categories.push_back({TypeKind::Line, GUID{}, u"keep"});
        std::string err;
        EXPECT_FALSE(ParseCatalogue(b.text, c, &err)) << b.text;
        EXPECT_NE(err.find(b.where), std::string::npos) << err;
        EXPECT_EQ(c.categories.size(), 1u) << "a refused text leaves the catalogue alone";
    }
}

}  // namespace
