// The position reader on small exchange documents: the lines it makes for
// each kind of position and option, the coefficients spelled out, links,
// additional costs, the resource merge, and documents it must refuse.
#include "ExchangePlan.h"
#include "exchange/XmlDocument.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "exchange/ravix/ExpenseTableReader.h"

#include <kvcom/variant.h>

#include <functional>
#include <map>

namespace osgard::test {

namespace {

// The plan's type manager for the helpers below (set by the fixture).
ITypeManager2*& TheTypes()
{
    // A plain pointer that holds no reference: it is valid while the plan of the current fixture
    // lives, and each SetUp points it at the new plan. LinesOf depends on it.
    static ITypeManager2* types = nullptr;
    return types;
}

struct LineCells {
    std::u16string code, name, unit;
    double rate = 0, price = 0;
    int main = 0;
    bool operator==(const LineCells& o) const
    {
        // Rates and prices come out of calculations, so they are compared within 1e-9; texts and
        // the main mark must match exactly.
        return code == o.code && name == o.name && unit == o.unit && std::abs(rate - o.rate) < 1e-9 &&
               std::abs(price - o.price) < 1e-9 && main == o.main;
    }
};

// GoogleTest finds this overload by its name and prints the cells with it when a comparison fails.
void PrintTo(const LineCells& c, std::ostream* os)
{
    *os << "{" << kv::ToUtf8(c.code) << ", " << kv::ToUtf8(c.name) << ", " << kv::ToUtf8(c.unit) << ", " << c.rate
        << ", " << c.price << ", main " << c.main << "}";
}

// The first-level sub-lines of a type (looked up by its identifier: lines
// inserted without notifying their container answer no type names).
std::vector<kv::ComPtr<ILine>> LinesOf(ILine* parent, const char16_t* type)
{
    std::vector<kv::ComPtr<ILine>> out;
    GUID id{};
    tagCAUNK lines{};
    // A null parent, an unknown type name and a failed call all give an empty list, so a test that
    // expects no lines cannot tell these apart.
    if (!parent || !LineTypeId(TheTypes(), type, &id) || FAILED(parent->GetSubLines(id, &lines, 1)))
        return out;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<ILine> line;
        lines.pElems[i]->QueryInterface(ILine::iid, line.PutVoid());
        out.push_back(line);
        // The array owns one reference to each element. QueryInterface has taken a separate one
        // for the result, so this one must be released here, and the array itself freed after the
        // loop.
        lines.pElems[i]->Release();
    }
    CoTaskMemFree(lines.pElems);
    return out;
}

std::vector<LineCells> CellsOf(ILine* parent, const char16_t* type)
{
    std::vector<LineCells> out;
    for (const auto& line : LinesOf(parent, type)) {
        // Made anew for each line, so that no value carries over from the line before.
        LineCells c;
        GetCellText(line.Get(), u"Code", c.code);
        GetCellText(line.Get(), u"Name", c.name);
        GetCellText(line.Get(), u"Unit", c.unit);
        GetCellDouble(line.Get(), u"Rate", &c.rate);
        GetCellDouble(line.Get(), u"Price", &c.price);
        GetCellInt(line.Get(), u"Main", &c.main);
        out.push_back(c);
    }
    return out;
}

// Returns name and cost in line order, which lets a test check that each cost builds on the one
// before it.
std::vector<std::pair<std::u16string, double>> ExtraCosts(ILine* job)
{
    std::vector<std::pair<std::u16string, double>> out;
    for (const auto& line : LinesOf(job, u"Доп_затраты")) {
        std::u16string name;
        double cost = 0;
        GetCellText(line.Get(), u"Name", name);
        GetCellDouble(line.Get(), u"Cost", &cost);
        out.push_back({name, cost});
    }
    return out;
}

// Takes the getter as a member pointer, so one helper serves name, code and comment. A line that
// is not a job gives an empty text.
std::u16string JobText(ILine* line, HRESULT (IPlanJobLine::*get)(BSTR*))
{
    kv::Bstr text;
    kv::ComPtr<IPlanJobLine> job;
    line->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    if (job)
        (job.Get()->*get)(&text);
    return text.Str();
}

double JobReal(ILine* line, HRESULT (IPlanJobLine::*get)(double*))
{
    kv::ComPtr<IPlanJobLine> job;
    line->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    // Also the answer for a line that is not a job, so an expected 0 would prove little.
    double value = 0;
    if (job)
        (job.Get()->*get)(&value);
    return value;
}

// An exchange document of one local form whose "Sections" hold the text.
std::u16string Document(const std::u16string& sections)
{
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RavixExchange version=\"1.0\">\n <Form type=\"local\">\n"
           u"  <Properties/>\n  <Sections>\n" +
           sections + u"\n  </Sections>\n </Form>\n</RavixExchange>\n";
}

// The text in "after" lands inside the section but behind its table; this is how a test gives a
// section its own PriceConvertTable.
std::u16string Section(const std::u16string& positions, const std::u16string& after = u"")
{
    return u"<Section name=\"Раздел\"><ExpenseTable><Positions>" + positions + u"</Positions></ExpenseTable>" + after +
           u"</Section>";
}

// Attributes and inner are raw XML and go in unescaped. The name is made from the code, so "01"
// becomes "Работа 01".
std::u16string Expense(const std::u16string& code, const std::u16string& attributes, const std::u16string& inner)
{
    return u"<Position type=\"expense\"><Expense code=\"" + code + u"\" name=\"Работа " + code +
           u"\" unit=\"м3\" " + attributes + u">" + inner + u"</Expense></Position>";
}

std::u16string FactorOptions(const std::u16string& options)
{
    return u"<FactorOptions>" + options + u"</FactorOptions>";
}

std::u16string Option(const std::u16string& name, const std::u16string& value)
{
    return u"<Option name=\"" + name + u"\" value=\"" + value + u"\"/>";
}

class RavixReader : public RavixRun {
protected:
    void SetUp() override
    {
        RavixRun::SetUp();
        if (HasFatalFailure())
            return;
        // Must come before any use of LinesOf, which looks up its line types through this pointer.
        TheTypes() = plan.types.Get();
        // The reader puts the jobs it makes under this line, and Jobs() lists them from here.
        sectionJob = plan.AddJob(u"Раздел", u"").As<ILine>();
        machines = MasterDataSet(plan.master.Get(), u"Машины");
        materials = MasterDataSet(plan.master.Get(), u"Материалы");
        ASSERT_TRUE(machines && materials);
        // Ticks more numbers than any test here uses, so a test that is not about selection gets
        // all its positions, even when it reads twice and the counter runs on.
        for (int i = 1; i <= 50; ++i)
            selection.insert(i);
    }

    ExchangeTargets Targets()
    {
        // Passes the address of the selection, not a copy, so a test can assign a new set between
        // two reads. The other targets are plain pointers that the fixture keeps alive.
        return {plan.types.Get(), &selection, plan.links.Get(), machines.Get(), materials.Get()};
    }

    // The first "ExpenseTable" of the document text.
    CXmlNode Table(const std::u16string& text)
    {
        kv::ComPtr<IXMLDOMDocument> doc;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a node.
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, doc.PutVoid()),
                  S_OK);
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->loadXML(kv::Bstr(text), &ok);
        EXPECT_EQ(ok, VARIANT_TRUE);
        CXmlDocument holder;
        holder.Attach(doc.Get());
        CXmlNode root;
        holder.SelectNode(u"RavixExchange", &root);
        // Goes down by element name, so a PriceConvertTable standing before the section does not
        // get in the way.
        return ChildNamed(ChildNamed(ChildNamed(ChildNamed(root, u"Form"), u"Sections"), u"Section"),
                          u"ExpenseTable");
    }

    // Turns an ExchangeError into its HRESULT so that tests can compare codes. The counter is not
    // reset: a second read of a document with two positions numbers them 3 and 4.
    HRESULT Read(const std::u16string& text, const ExpenseTableOptions& options = {})
    {
        try {
            ReadExchangeExpenseTable(Targets(), Table(text), sectionJob.Get(), options, counter, plan.form.Get());
        } catch (const ExchangeError& e) {
            return e.hr;
        }
        return S_OK;
    }

    std::vector<kv::ComPtr<ILine>> Jobs() { return LinesOf(sectionJob.Get(), u"Работа"); }

    kv::ComPtr<ILine> sectionJob, machines, materials;
    std::unordered_set<int> selection;
    int counter = 0;
};

}  // namespace

TEST_F(RavixReader, LabourMachinesAndMaterialsOfAnExpense)
{
    const std::u16string text = Document(Section(
        Expense(u"01", u"amount=\"10\" salaryworkpeople=\"60\"",
                u"<Materials><Material code=\"C1\" name=\"Песок\" unit=\"м3\" price=\"12.345\" amount=\"1.5\"/>"
                u"<Material code=\"C2\" name=\"Вода\" unit=\"м3\" price=\"-3\" amount=\"4\"/></Materials>"
                u"<Machines><Machine code=\"M1\" name=\"Кран\" unit=\"маш.-ч\" price=\"100\" amount=\"4\"/>"
                u"<Machine code=\"M2\" name=\"Каток\" unit=\"маш.-ч\" price=\"90\" amount=\"4\"/></Machines>"
                u"<LabourCosts><LabourCost code=\"1\" name=\"Рабочие\" unit=\"чел.-ч\" grade=\"3.5\" amount=\"2\"/>"
                u"<LabourCost code=\"2\" name=\"Трудозатраты машинистов\" unit=\"чел-ч\" amount=\"7\"/>"
                u"<LabourCost code=\"1\" name=\"Подсобные\" unit=\"чел.-ч\" amount=\"-1\"/></LabourCosts>") +
        Expense(u"02", u"amount=\"2\"",
                u"<Machines><Machine code=\"M3\" name=\"Тачка\" unit=\"шт\" price=\"5\" amount=\"0\"/></Machines>")));
    // The decimal comma in "разряд 3,5" depends on the language, so it is fixed for the length of
    // the test.
    LanguageGuard russian("ru");
    ASSERT_EQ(Read(text), S_OK);
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(JobText(jobs[0].Get(), &IPlanJobLine::GetName), u"Работа 01");
    EXPECT_EQ(JobReal(jobs[0].Get(), &IPlanJobLine::GetVolume), 10);
    // Volume 10 times 2 hours for each unit; the machinists' 7 hours and the negative row add
    // nothing.
    EXPECT_EQ(JobReal(jobs[0].Get(), &IPlanJobLine::GetLabour), 20);
    // The price is the workers' salary over their hours, 60 / 2 = 30. The machinists' row makes no
    // line, the amount -1 becomes 0, and a missing grade is written as 0.
    const std::vector<LineCells> labour = {{u"1", u"Рабочие разряд 3,5", u"чел.-ч", 2, 30, 0},
                                           {u"1", u"Подсобные разряд 0", u"чел.-ч", 0, 0, 0}};
    EXPECT_EQ(CellsOf(jobs[0].Get(), u"Затраты"), labour);
    // Both machines have the amount 4, and just one of them may be marked as the main one.
    const std::vector<LineCells> jobMachines = {{u"M1", u"Кран", u"маш.-ч", 4, 100, 1},
                                                {u"M2", u"Каток", u"маш.-ч", 4, 90, 0}};
    EXPECT_EQ(CellsOf(jobs[0].Get(), u"Машина"), jobMachines);
    // The price 12.345 is rounded to 12.35, and the negative price becomes 0.
    const std::vector<LineCells> jobMaterials = {{u"C1", u"Песок", u"м3", 1.5, 12.35, 0},
                                                 {u"C2", u"Вода", u"м3", 4, 0, 0}};
    EXPECT_EQ(CellsOf(jobs[0].Get(), u"Материал"), jobMaterials);
    // No workers' rows: the default line; all amounts 0: no main resource.
    const std::vector<LineCells> defaultLabour = {{u"1", u"Трудозатраты рабочих", u"чел.-ч", 0, 0, 0}};
    EXPECT_EQ(CellsOf(jobs[1].Get(), u"Затраты"), defaultLabour);
    EXPECT_EQ(CellsOf(jobs[1].Get(), u"Машина")[0].main, 0);
    // Without createLinks nothing is linked; a lone job never is.
    EXPECT_TRUE(LinesOf(plan.links.Get(), u"Связь").empty());
}

TEST_F(RavixReader, SelectionSkipsPositionsButCountsThem)
{
    const std::u16string text = Document(Section(Expense(u"01", u"amount=\"1\"", u"") +
                                                 Expense(u"02", u"amount=\"1\"", u"") +
                                                 Expense(u"03", u"amount=\"1\"", u"")));
    struct Case {
        const char* name;
        int start;  // positions counted in tables before this one
        std::unordered_set<int> selected;
        bool links;
        std::vector<std::u16string> codes;
        size_t linkCount;
    };
    // Links join each imported job to the next, so there is one fewer than there are jobs: three
    // give 2, two give 1. In the last case the table's positions are 4, 5 and 6, so ticking 4 and
    // 6 brings in the first and the third.
    const Case cases[] = {
        {"all three, linked", 0, {1, 2, 3}, true, {u"01", u"02", u"03"}, 2},
        {"the second left out", 0, {1, 3}, true, {u"01", u"03"}, 1},
        {"one alone makes no link", 0, {2}, true, {u"02"}, 0},
        {"numbers go on after an earlier table", 3, {4, 6}, false, {u"01", u"03"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection = c.selected;
        ExpenseTableOptions options;
        options.createLinks = c.links;
        counter = c.start;
        ASSERT_EQ(Read(text, options), S_OK);
        // Skipped positions count too; otherwise the numbers in a later table would slip against
        // the selection.
        EXPECT_EQ(counter, c.start + 3);
        std::vector<std::u16string> codes;
        for (const auto& job : Jobs())
            codes.push_back(JobText(job.Get(), &IPlanJobLine::GetCode));
        EXPECT_EQ(codes, c.codes);
        const auto links = LinesOf(plan.links.Get(), u"Связь");
        EXPECT_EQ(links.size(), c.linkCount);
        for (const auto& link : links) {
            // Starts at 0, so a link whose type was not written fails the check.
            int type = 0;
            GetCellInt(link.Get(), u"Type", &type);
            EXPECT_EQ(type, 2);
        }
        // Fresh for the next case.
        sectionJob->RemoveAllSubLines();
        // The links lie outside the section job, so clearing that alone would leave them to be
        // counted in the next case.
        plan.links->RemoveAllSubLines();
    }
}

TEST_F(RavixReader, FactorsAreAppliedAndSpelledOut)
{
    // Two profits, a correction to them, a user factor for materials, labour and salary, and a
    // regional one. The last must leave no trace in the comment or in the rates checked below.
    const std::u16string factors =
        u"<Factors>"
        u"<Factor name=\"Сметная прибыль\" direct=\"12\">" +
        FactorOptions(Option(u"type", u"profit")) +
        u"</Factor>"
        u"<Factor name=\"Прибыль 2\" direct=\"3\">" +
        FactorOptions(Option(u"type", u"profit")) +
        u"</Factor>"
        u"<Factor direct=\"0.5\">" +
        FactorOptions(Option(u"type", u"profitcorrection")) +
        u"</Factor>"
        u"<Factor material=\"1.2\" outlayworkpeople=\"1.15\" salaryworkpeople=\"-2\">" +
        FactorOptions(Option(u"type", u"user")) +
        u"</Factor>"
        u"<Factor direct=\"1.1\">" +
        FactorOptions(Option(u"type", u"regional")) +
        u"</Factor>"
        u"</Factors>";
    const std::u16string text = Document(Section(Expense(
        u"01", u"amount=\"4\" salaryworkpeople=\"10\"",
        u"<Materials><Material code=\"C1\" name=\"Песок\" unit=\"м3\" price=\"10\" amount=\"2\"/></Materials>"
        u"<LabourCosts><LabourCost code=\"1\" name=\"Рабочие\" unit=\"чел.-ч\" amount=\"2\"/></LabourCosts>" +
            factors)));
    LanguageGuard russian("ru");
    ExpenseTableOptions options;
    options.applyFactors = true;
    options.decodeFactors = true;
    ASSERT_EQ(Read(text, options), S_OK);
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The profits are added and then corrected: (12 + 3) * 0.5 = 7.5. The user factor's values
    // appear as given, even the negative -2, with the decimal comma of the Russian setting.
    EXPECT_EQ(JobText(jobs[0].Get(), &IPlanJobLine::GetComment), u"ЗП=-2; Мат=1,2; ТЗ=1,15; СП=7,5;");
    // The user factor multiplies the amounts: 2 * 1.2 = 2.4 for the material and 2 * 1.15 = 2.3
    // for labour.
    EXPECT_EQ(CellsOf(jobs[0].Get(), u"Материал")[0].rate, 2.4);
    EXPECT_DOUBLE_EQ(CellsOf(jobs[0].Get(), u"Затраты")[0].rate, 2.3);
    // Without applyFactors nothing is applied or spelled out.
    sectionJob->RemoveAllSubLines();
    // decodeFactors stays on, which shows that it has no effect without applyFactors.
    options.applyFactors = false;
    ASSERT_EQ(Read(text, options), S_OK);
    EXPECT_EQ(JobText(Jobs()[0].Get(), &IPlanJobLine::GetComment), u"");
    EXPECT_EQ(CellsOf(Jobs()[0].Get(), u"Материал")[0].rate, 2);
}

TEST_F(RavixReader, DocumentTableAddsCostsOnTheGrowingCost)
{
    // This table stands beside the sections, not inside one, and so holds for the whole document.
    // One factor is written with a comma and the other with a point; both must be read. The text
    // position adds no cost.
    const std::u16string table = u"<PriceConvertTable><Positions>"
                                 u"<Position type=\"factor\" description=\"Зимнее удорожание\">" +
                                 FactorOptions(Option(u"type", u"winterrise") + Option(u"factor", u"0,02")) +
                                 u"</Position><Position type=\"factor\" description=\"НДС\">" +
                                 FactorOptions(Option(u"type", u"vat") + Option(u"factor", u"0.2")) +
                                 u"</Position><Position type=\"text\"/></Positions></PriceConvertTable>";
    // A job whose cost comes to 1000: 10 units of a material at 100.
    const std::u16string text = Document(
        table + Section(Expense(u"01", u"amount=\"10\"",
                                u"<Materials><Material code=\"C\" name=\"Бетон\" unit=\"м3\" price=\"100\" "
                                u"amount=\"1\"/></Materials>")));
    ExpenseTableOptions options;
    options.applyFactors = options.useConvertTable = options.extraCostsFromTable = true;
    ASSERT_EQ(Read(text, options), S_OK);
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The additional costs are shares of the job's cost, so a job that costs nothing would give
    // them no base.
    ASSERT_EQ(JobReal(jobs[0].Get(), &IPlanJobLine::GetCost) > 0, true);
    const auto costs = ExtraCosts(jobs[0].Get());
    ASSERT_EQ(costs.size(), 2u);
    EXPECT_EQ(costs[0].first, u"Зимнее удорожание");
    // The expected numbers work out as 1000 * 0.02 / 10 = 2 and then (1000 + 2) * 0.2 / 10 =
    // 20.04. The second base includes the first cost, so the order of the table's positions
    // matters.
    EXPECT_DOUBLE_EQ(costs[0].second, 2);
    EXPECT_EQ(costs[1].first, u"НДС");
    EXPECT_DOUBLE_EQ(costs[1].second, 20.04);
}

TEST_F(RavixReader, SpecialMaterialsAreIndexedOnlyWhenAsked)
{
    const std::u16string table =
        u"<PriceConvertTable><Positions><Position type=\"factor\">" +
        FactorOptions(Option(u"source", u"source") + Option(u"type", u"material") + Option(u"factor", u"1.5")) +
        u"</Position></Positions></PriceConvertTable>";
    // The first material is marked "unaccounted", which makes it the special one; the second has
    // no type and is indexed either way.
    const std::u16string positions =
        u"<Position type=\"material\"><Material code=\"E\" name=\"Насос\" unit=\"шт\" price=\"100\" amount=\"2\" "
        u"type=\"unaccounted\"/></Position>"
        u"<Position type=\"material\"><Material code=\"A\" name=\"Цемент\" unit=\"т\" price=\"100\" amount=\"3\"/>"
        u"</Position>";
    const std::u16string text = Document(Section(positions, table));
    for (bool indexSpecial : {false, true}) {
        SCOPED_TRACE(indexSpecial);
        // Both rounds write to the same list, so without this the second would find four lines.
        materials->RemoveAllSubLines();
        ExpenseTableOptions options;
        options.applyFactors = options.useConvertTable = true;
        options.indexSpecialMaterials = indexSpecial;
        ASSERT_EQ(Read(text, options), S_OK);
        const auto lines = CellsOf(materials.Get(), u"Материал");
        ASSERT_EQ(lines.size(), 2u);
        // The factor 1.5 turns 100 into 150 for the special material when the option is set, and
        // for the ordinary one in both rounds. The rate keeps the amount 2, as the index works on
        // prices.
        EXPECT_EQ(lines[0].price, indexSpecial ? 150 : 100);
        EXPECT_EQ(lines[0].rate, 2);
        EXPECT_EQ(lines[1].price, 150);
        EXPECT_TRUE(Jobs().empty()) << "no jobs for resources unless asked";
    }
}

TEST_F(RavixReader, APositionWithoutItsElementFailsAndKeepsEarlierLines)
{
    // The middle position holds an element that the reader does not know, between two good ones,
    // so the test can see what happens before and after the failure.
    const std::u16string text = Document(Section(Expense(u"01", u"amount=\"1\"", u"") +
                                                 u"<Position><Other/></Position>" + Expense(u"03", u"", u"")));
    EXPECT_EQ(Read(text), E_FAIL);
    EXPECT_EQ(Jobs().size(), 1u);
    // The bad position is counted before it fails, and the third is never reached. The job made
    // from the first one stays in the plan.
    EXPECT_EQ(counter, 2);
    // An empty node, as for a section without a table, must also end in an ExchangeError.
    CXmlNode none;
    EXPECT_THROW(ReadExchangeExpenseTable(Targets(), none, sectionJob.Get(), {}, counter, plan.form.Get()),
                 ExchangeError);
}

TEST_F(RavixReader, ResourceImportMergesOrAdds)
{
    // Name and unit are the same for each line, so the lines differ by code and price alone.
    auto add = [&](ILine* list, const char16_t* type, const char16_t* code, double price) {
        kv::ComPtr<ILine> line = InsertExchangeLine(list, plan.types.Get(), type, ExchangeLineKind::ListLine);
        PutCellText(line.Get(), u"Code", code);
        PutCellText(line.Get(), u"Name", u"Песок");
        PutCellText(line.Get(), u"Unit", u"м3");
        PutCellDouble(line.Get(), u"Price", price);
    };
    const std::u16string text = Document(Section(
        Expense(u"01", u"amount=\"1\"",
                u"<Materials><Material code=\"C1\" name=\"Песок\" unit=\"м3\" price=\"10.004\" amount=\"1\"/>"
                u"<Material code=\"C2\" name=\"Песок\" unit=\"м3\" price=\"12.3456\" amount=\"1\"/></Materials>") +
        u"<Position type=\"material\"><Material code=\"C1\" name=\"Песок\" unit=\"м3\" price=\"10\"/></Position>"));
    struct Case {
        const char* name;
        ResourceImportOptions options;
        std::vector<double> prices;
    };
    // In the first case 10.004 is rounded to 10 and equals the line already there, while 12.35
    // differs from 5 and is added. In the second the lines with the same code take the new prices
    // unrounded. The final 10 in both comes from the separate material position, which gets its
    // own line although C1 exists. The last flag is off in the third case, and the list stays as
    // it was.
    const Case cases[] = {
        {"identical lines are not added again", {false, true, false, false, true}, {10, 5, 12.35, 10}},
        {"the matching line takes the new price", {false, false, true, false, true}, {10.004, 12.3456, 10}},
        {"without materials nothing", {false, false, false, true, false}, {10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start from the same two lines, C1 at 10 and C2 at 5, since the import
        // changes this list.
        materials->RemoveAllSubLines();
        add(materials.Get(), u"Материал", u"C1", 10);
        add(materials.Get(), u"Материал", u"C2", 5);
        ReadExchangeResourcePositions(Targets(), Table(text), c.options);
        std::vector<double> prices;
        for (const LineCells& line : CellsOf(materials.Get(), u"Материал"))
            prices.push_back(line.price);
        EXPECT_EQ(prices, c.prices);
    }
}

}  // namespace osgard::test
