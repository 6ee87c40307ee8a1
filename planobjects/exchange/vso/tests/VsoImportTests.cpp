// The Vessora import over the converter's document: a stand-in converter is
// registered for "KVT.Vso2Xml" and hands out a document the test writes.
#include "ExchangePlan.h"
#include "exchange/ImportCommon.h"
#include "exchange/vso/VsoImport.h"
#include "idl/QMVso2XmlLibrary.h"
#include "recalc/PlanRecalcEngine.h"

namespace osgard::test {

namespace {

// What the stand-in converter answers.
std::u16string& ConvertedText()
{
    // Shared by the tests and the converter, because the import creates the converter through COM
    // and leaves the test no object to hand the text to.
    static std::u16string text;
    return text;
}

// Ignores the path it is given and parses the text set by the test, so no file has to exist on
// disk.
class CFakeVso2Xml : public kv::ComImpl<CFakeVso2Xml, IVso2Xml> {
public:
    HRESULT Convert(BSTR, ULONG flags, IUnknown** document, BSTR* result) noexcept override
    {
        *result = SysAllocString(u"");
        kv::ComPtr<IXMLDOMDocument> doc;
        // Any request other than for a document object fails with the empty message set above.
        if (flags != VSO2XML_RETURN_OBJECT ||
            FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, doc.PutVoid())))
            return E_FAIL;
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->loadXML(kv::Bstr(ConvertedText()), &ok);
        if (ok != VARIANT_TRUE) {
            // The empty message is freed before a new one takes its place; the caller frees just
            // the string it finds on return.
            SysFreeString(*result);
            *result = SysAllocString(u"Документ поврежден.");
            return E_FAIL;
        }
        *document = doc.Detach();
        return S_OK;
    }

protected:
    ~CFakeVso2Xml() override = default;
};

class CFakeVso2XmlFactory : public kv::ComImpl<CFakeVso2XmlFactory, IClassFactory> {
public:
    // Each request makes a new converter; the only thing converters have in common is the text in
    // ConvertedText().
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : kv::CreateInstance<CFakeVso2Xml>(iid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

protected:
    ~CFakeVso2XmlFactory() override = default;
};

// Each expense has quantity 10, Salary 120 and MachSalary 150, the numbers behind the totals and
// prices expected below. The resources go inside the element, extra among its attributes.
std::u16string Expense(const std::u16string& code, const std::u16string& resources, const std::u16string& extra = u"")
{
    return u"<Expense Code=\"" + code + u"\" Name=\"Работа " + code + u"\" Unit=\"м3\" Quantity=\"10\" Salary=\"120\" "
           u"MachSalary=\"150\"" + extra + u">" + resources + u"</Expense>";
}

// The Form1 form and the OS master are there to be skipped. masterName is a whole attribute with
// its leading blank, so an empty string gives a master without a name.
std::u16string VsoDocument(const std::u16string& expenses, const std::u16string& masterName = u" Name=\"Смета 1\"")
{
    return u"<VsoDocument DocVersion=\"3\"><Form Type=\"Form1\"/><Form Type=\"Form4\"><Master Type=\"LS\"" +
           masterName + u"><Expenses>" + expenses + u"</Expenses></Master><Master Type=\"OS\" Name=\"нет\"/>"
           u"</Form></VsoDocument>";
}

class VsoImport : public RavixRun {
protected:
    void SetUp() override
    {
        RavixRun::SetUp();
        // A failed assertion in the base SetUp returns from that function alone, so it has to be
        // looked for here before its plan is used.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(kv::CreateInstance<CFakeVso2XmlFactory>(IClassFactory::iid, factory.PutVoid()), S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_Vso2XmlObject, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie),
                  S_OK);
        // The name expected on the group, and on a master that has none.
        state.calculationName = u"кровля";
        LineTypeId(plan.types.Get(), u"Работа", &jobType);
        LineTypeId(plan.types.Get(), u"Затраты", &costType);
        LineTypeId(plan.types.Get(), u"Машина", &machineType);
    }
    void TearDown() override
    {
        CoRevokeClassObject(cookie);
        RavixRun::TearDown();
    }

    // Gives the raised message, or an empty text when the import went through, so one comparison
    // covers both outcomes.
    std::u16string Import(const std::u16string& document, bool deleteExisting = false)
    {
        ConvertedText() = document;
        try {
            ImportVsoFile(state, plan.form.Get(), u"/tmp/кровля.vso", deleteExisting);
        } catch (const RaisedText& text) {
            return text;
        }
        return {};
    }

    std::vector<kv::ComPtr<ILine>> Sub(ILine* parent, const GUID& type)
    {
        std::vector<kv::ComPtr<ILine>> lines;
        ListSubLines(parent, type, 1, lines);
        return lines;
    }
    std::vector<kv::ComPtr<ILine>> Jobs()
    {
        // Follows the levels the import builds: group, then master, then jobs. It looks into the
        // first group and its first master, and gives an empty list when either is missing.
        auto group = Sub(plan.jobs.Get(), jobType);
        if (group.empty())
            return {};
        auto masters = Sub(group[0].Get(), jobType);
        return masters.empty() ? std::vector<kv::ComPtr<ILine>>{} : Sub(masters[0].Get(), jobType);
    }
    static std::u16string Text(ILine* line, const char16_t* cell)
    {
        std::u16string text;
        GetCellText(line, cell, text);
        return text;
    }
    static double Real(ILine* line, const char16_t* cell)
    {
        // A cell that cannot be read shows as -1, apart from the zeros the import writes.
        double value = -1;
        GetCellDouble(line, cell, &value);
        return value;
    }
    size_t Links()
    {
        std::vector<kv::ComPtr<ILine>> lines;
        ListSubLines(plan.links.Get(), GUID{}, 1, lines);
        return lines.size();
    }

    kv::ComPtr<IClassFactory> factory;
    DWORD cookie = 0;
    ImportExportState state;
    GUID jobType{}, costType{}, machineType{};
};

}  // namespace

TEST_F(VsoImport, MastersBecomeJobsWithLabourMachinesAndLinks)
{
    // One workers' line and two machines of equal rate, with no operators' line, so that the first
    // job shows a line from the document, a default line and the choice between equal machines.
    const std::u16string labour = u"<Resources><Labour Code=\"1\" Name=\"Рабочие\" Unit=\"чел.-ч\" Price=\"9\" "
                                  u"Cost=\"2.5\"/><Machine Code=\"M1\" Name=\"Кран\" Unit=\"маш.-ч\" Price=\"100\" "
                                  u"Rate=\"3\"/><Machine Code=\"M2\" Name=\"Каток\" Unit=\"маш.-ч\" Price=\"90\" "
                                  u"Rate=\"3\"/></Resources>";
    ASSERT_EQ(Import(VsoDocument(Expense(u"1", labour) + Expense(u"2", u"") + Expense(u"3", u""))), u"");
    auto group = Sub(plan.jobs.Get(), jobType);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(Text(group[0].Get(), u"Name"), u"кровля");
    auto masters = Sub(group[0].Get(), jobType);
    ASSERT_EQ(masters.size(), 1u) << "only the LS masters of Form4 forms";
    EXPECT_EQ(Text(masters[0].Get(), u"Name"), u"Смета 1");
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    // Three jobs in a chain have two links.
    EXPECT_EQ(Links(), 2u);

    auto costs = Sub(jobs[0].Get(), costType);
    ASSERT_EQ(costs.size(), 2u);
    EXPECT_EQ(Text(costs[0].Get(), u"Name"), u"Рабочие");
    EXPECT_EQ(Real(costs[0].Get(), u"Rate"), 2.5);
    // The price is the expense's Salary, not the 9 given on the resource, and the quantity is 2.5
    // times 10.
    EXPECT_EQ(Real(costs[0].Get(), u"Price"), 120);
    EXPECT_EQ(Real(costs[0].Get(), u"Quantity"), 25);
    // The document has no operators, so the second labour line is the default one, placed right
    // after the workers even though machines were inserted before it.
    EXPECT_EQ(Text(costs[1].Get(), u"Name"), u"Трудозатраты машинистов");
    double labourTotal = 0;
    jobs[0].As<IPlanJobLine>()->GetLabour(&labourTotal);
    EXPECT_EQ(labourTotal, 25);
    auto machines = Sub(jobs[0].Get(), machineType);
    ASSERT_EQ(machines.size(), 2u);
    int main0 = -1, main1 = -1;
    GetCellInt(machines[0].Get(), u"Main", &main0);
    GetCellInt(machines[1].Get(), u"Main", &main1);
    // Both machines have rate 3; the earlier one is main and the other keeps 0.
    EXPECT_EQ(main0, 1);
    EXPECT_EQ(main1, 0);

    // Without resources: both default labour lines, workers first.
    auto defaults = Sub(jobs[1].Get(), costType);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(Text(defaults[0].Get(), u"Name"), u"Трудозатраты рабочих");
    EXPECT_EQ(Text(defaults[1].Get(), u"Name"), u"Трудозатраты машинистов");
    EXPECT_EQ(Real(defaults[1].Get(), u"Rate"), 0);
}

TEST_F(VsoImport, OneExpenseMakesNoLinkAndANamelessMasterTakesTheFileName)
{
    // The second argument drops the Name attribute, and the single expense has no neighbour to be
    // linked to.
    ASSERT_EQ(Import(VsoDocument(Expense(u"1", u""), u"")), u"");
    EXPECT_EQ(Links(), 0u);
    auto group = Sub(plan.jobs.Get(), jobType);
    EXPECT_EQ(Text(Sub(group[0].Get(), jobType)[0].Get(), u"Name"), u"кровля");
}

TEST_F(VsoImport, FailuresKeepWhatWasMadeAndTheDeleteWaitsForAReadableDocument)
{
    // The second expense holds an element of unknown kind, which fails after its job line was
    // inserted; that is why two jobs are counted.
    const std::u16string bad = VsoDocument(Expense(u"1", u"") +
                                           Expense(u"2", u"<Resources><Other Code=\"1\"/></Resources>"));
    // 80004005 is E_FAIL, the code thrown for the unknown element.
    EXPECT_EQ(Import(bad), u"Ошибка (80004005) заполнения нового расчета 'Расчет проекта'.");
    EXPECT_EQ(Jobs().size(), 2u) << "the job of the failing expense was made before its resources";

    // The plan is emptied and given one job, which stands for the user's work that the next two
    // imports must not delete.
    plan.jobs->RemoveAllSubLines();
    plan.AddJob(u"Стоит", u"");
    // This text is well formed but has the wrong root, so the import stops before the clearing
    // although deletion was asked for.
    EXPECT_EQ(Import(u"<Other/>", true), FillingFailureText(E_FAIL));
    ASSERT_EQ(Sub(plan.jobs.Get(), jobType).size(), 1u) << "the plan is unchanged";
    // Text that does not parse fails inside the converter, so its own message comes through
    // without the wording of the filling failure.
    EXPECT_EQ(Import(u"<VsoDocument", true), u"Документ поврежден.");
    EXPECT_EQ(Sub(plan.jobs.Get(), jobType).size(), 1u);

    try {
        // A name that is not registered fails at the class lookup; the code and the name both have
        // to appear in the message.
        ConvertVsoDocument(u"/tmp/a.vso", u"KVT.Vso2Xml.Missing");
        ADD_FAILURE() << "no converter";
    } catch (const RaisedText& text) {
        EXPECT_EQ(text, u"Ошибка (800401F3) создания объекта KVT.Vso2Xml.Missing.");
    }
}

}  // namespace osgard::test
