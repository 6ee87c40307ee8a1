// The database module against the host's real plan objects, with a fake
// rate database, a fake native engine and a test view.
#include "DatabaseFakes.h"
#include "DialogPicture.h"
#include "ExchangePlan.h"

#include "common/testing/OwnRegistry.h"
#include "common/ui/AnsiText.h"

#include <kvgdi/gdi.h>

#include <optional>

#include <kvcom/registry.h>
#include <kvwin/commctrl.h>

namespace osgard::test {

// One static object, built on first use and shared by the fakes and the tests. Assigning {} to the
// returned reference resets it for everyone.
FakeRateData& RateData()
{
    static FakeRateData data;
    return data;
}

namespace {

// The native engine and its rate bases: one base "Основная" whose record
// for a code holds "alt-" and the code in field 19.
struct FakeNative {
    // Raised by the constructor of CFakeEngine, so 0 shows that no engine was created at all, not
    // merely that none was used.
    int engines = 0;
    // Codes as the bytes the module passed to FindByCode; they need converting before comparison
    // with UTF-16 text.
    std::vector<std::string> codes;
};
FakeNative& Native()
{
    static FakeNative native;
    return native;
}

class CFakeRecord : public kv::ComImpl<CFakeRecord, IVsNativeRecord> {
public:
    std::u16string value;
    // The reserved methods fill the slots between IUnknown and GetField, keeping the vtable in the
    // shape that callers of the interface rely on.
    HRESULT Reserved3() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved4() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved5() noexcept override { return E_NOTIMPL; }
    HRESULT GetField(int field, BSTR* text) noexcept override
    {
        *text = field == 19 ? SysAllocString(value.c_str()) : nullptr;
        // Field 19 is the only one with a value. Another number gives a null text and
        // E_INVALIDARG.
        return field == 19 ? S_OK : E_INVALIDARG;
    }

protected:
    ~CFakeRecord() override = default;
};

class CFakeRateBase : public kv::ComImpl<CFakeRateBase, IVsNativeRateBase> {
public:
    // Finds a record for whatever code is asked, so the lookup never fails and a test sees from
    // the log what was requested.
    HRESULT FindByCode(const char* code, IVsNativeRecord** record) noexcept override
    {
        Native().codes.emplace_back(code);
        kv::ComPtr<CFakeRecord> r = MakeFake<CFakeRecord>();
        // Each record carries the same text, whatever the code. The alternative code test relies
        // on it: a job with A becomes "A B" when the text is appended and "B" when it replaces.
        r->value = u"B";
        *record = r.Detach();
        return S_OK;
    }
// Writes one refusing method per reserved slot; the engine fake further down uses the same macro.
#define KV_FAKE_RESERVED(n) \
    HRESULT Reserved##n() noexcept override { return E_NOTIMPL; }
    KV_FAKE_RESERVED(4)
    KV_FAKE_RESERVED(5)
    KV_FAKE_RESERVED(6)
    KV_FAKE_RESERVED(7)
    KV_FAKE_RESERVED(8)
    KV_FAKE_RESERVED(9)
    KV_FAKE_RESERVED(10)
    KV_FAKE_RESERVED(11)
    KV_FAKE_RESERVED(12)
    KV_FAKE_RESERVED(13)
    KV_FAKE_RESERVED(14)
    KV_FAKE_RESERVED(15)
    KV_FAKE_RESERVED(16)
    KV_FAKE_RESERVED(17)
    KV_FAKE_RESERVED(18)
    HRESULT GetProperty(const char* name, BSTR* text) noexcept override
    {
        *text = std::string(name) == "BASENAME" ? SysAllocString(u"Основная") : nullptr;
        // Only BASENAME has a value, and the result follows the text, so other properties fail
        // with a null string.
        return *text ? S_OK : E_FAIL;
    }

protected:
    ~CFakeRateBase() override = default;
};

// Hands out exactly one rate base and then reports the end, until Reset starts it over. The
// requested number is ignored because one item is all there is.
class CFakeBaseEnum : public kv::ComImpl<CFakeBaseEnum, IEnumUnknown> {
public:
    HRESULT Next(ULONG, IUnknown** items, ULONG* fetched) noexcept override
    {
        if (m_done) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        m_done = true;
        // The new base's only reference passes to the caller through Detach. The cast settles
        // which interface stands for its IUnknown.
        items[0] = static_cast<IVsNativeRateBase*>(MakeFake<CFakeRateBase>().Detach());
        // COM lets a caller who asks for a single item pass null here, so the pointer is checked
        // on both paths.
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    HRESULT Skip(ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT Reset() noexcept override { return m_done = false, S_OK; }
    HRESULT Clone(IEnumUnknown**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeBaseEnum() override = default;

private:
    bool m_done = false;
};

class CFakeEngine : public kv::ComImpl<CFakeEngine, IVsNativeEngine> {
public:
    // Counting at construction catches an engine that is made but never opened.
    CFakeEngine() { ++Native().engines; }
    HRESULT Open(HWND, int) noexcept override { return S_OK; }
    // Fails without a companion object, so a module that skips creating one cannot get through
    // this step.
    HRESULT Attach(int, int, IUnknown* companion) noexcept override { return companion ? S_OK : E_FAIL; }
    KV_FAKE_RESERVED(5)
    KV_FAKE_RESERVED(6)
    KV_FAKE_RESERVED(7)
    KV_FAKE_RESERVED(8)
    KV_FAKE_RESERVED(9)
    KV_FAKE_RESERVED(10)
    HRESULT EnumRateBases(IEnumUnknown** bases) noexcept override
    {
        *bases = MakeFake<CFakeBaseEnum>().Detach();
        return S_OK;
    }

protected:
    ~CFakeEngine() override = default;
};

// Has no methods of its own; it only needs to exist as a non-null object for the engine's Attach.
class CFakeCompanion : public kv::ComImpl<CFakeCompanion, IVsNativeCompanion> {
protected:
    ~CFakeCompanion() override = default;
};

// Runs the real module, created by its ProgID, against fake partners. They are put in place as
// registered class objects, so the module reaches them through ordinary COM activation and needs
// no test hook.
class DatabaseModule : public RavixRun {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below use the folder and the outer object it
        // provides.
        RavixRun::SetUp();
        KvGdiInstall();
        registry.emplace(folder + "/registry.txt");
        // Links the ProgID to a class id, so that creation by name resolves inside the test's
        // registry. It reaches the fake only while this id equals CLSID_VsExpOrig, registered just
        // below.
        kv::RegWriteString(HKEY_CLASSES_ROOT, u"Vessora.VsExpOrig\\CLSID", u"",
                           u"{7F19232F-2574-4A5E-8235-069975786040}");
        Register(CLSID_VsExpOrig, &kv::ClassObjectOf<CFakeRateDatabase>);
        Register(CLSID_QMPlanReports, &kv::ClassObjectOf<CFakeReportModule>);
        Register(CLSID_VsNativeEngine, &kv::ClassObjectOf<CFakeEngine>);
        Register(CLSID_VsNativeCompanion, &kv::ClassObjectOf<CFakeCompanion>);
        ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanObj.DatabaseModule", _IKvtDatabase::iid, database.PutVoid()), S_OK)
            << kv::LastActivationError();
        view = MakeFake<CTestDatabaseView>();
        // Tests pass Outer() to the module's methods, and it is under this name that the view can
        // be found there.
        outer->Add(u"View", static_cast<ITestDatabaseView*>(view.Get()));
        // These three are process-wide, so without the reset one test would see the rates, codes
        // and counts of another.
        RateData() = {};
        Native() = {};
        CFakeReportModule::Calls() = 0;
    }
    void TearDown() override
    {
        // The class table holds references to the class objects until they are revoked.
        for (DWORD cookie : cookies)
            CoRevokeClassObject(cookie);
        // The module and the view are let go while the base fixture and the test registry still
        // stand; the registry goes last.
        database = nullptr;
        view = nullptr;
        RateData() = {};
        RavixRun::TearDown();
        registry.reset();
    }
    // After this returns, the class table's own reference keeps the class object alive, and the
    // cookie is the only handle for removing it. A failed ASSERT here leaves only this helper, so
    // SetUp carries on with the failure recorded.
    void Register(const CLSID& clsid, HRESULT (*factory)(REFIID, void**))
    {
        kv::ComPtr<IUnknown> object;
        ASSERT_EQ(factory(IClassFactory::iid, object.PutVoid()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(clsid, object.Get(), CLSCTX_ALL, 0, &cookie), S_OK);
        cookies.push_back(cookie);
    }
    // Derives the other texts from the code: Rate(u"A") is named "Работа A" and measured in м3.
    // The pay of 12.5 is what a later test finds as the price of the labour line.
    static kv::ComPtr<CFakeExpense> Rate(const char16_t* code, std::vector<FakeResourceRow> resources = {})
    {
        kv::ComPtr<CFakeExpense> e = MakeFake<CFakeExpense>();
        e->code = code;
        e->name = std::u16string(u"Работа ") + code;
        e->unit = u"м3";
        e->altCode = u"";
        e->salary = 12.5;
        e->resources = std::move(resources);
        return e;
    }
    static long Picture(HWND window, const char* name) { return DialogPicture(window, "database/tests/render", name); }
    // Reads one cell from each line of the named data set, in the order of the lines. A missing
    // set or a failed listing gives the same empty result as a set without lines.
    std::vector<std::u16string> SetNames(const char16_t* set, const char16_t* cell = u"Name")
    {
        std::vector<std::u16string> names;
        kv::ComPtr<ILine> root = MasterDataSet(plan.master.Get(), set);
        tagCAUNK lines{};
        if (!root || FAILED(root->GetSubLines(GUID{}, &lines, TRUE)))
            return names;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<IUnknown> item;
            // Attach takes over the reference that came in the array, so each line is released at
            // the end of its round and only the array's memory is left to free.
            item.Attach(lines.pElems[i]);
            std::u16string text;
            GetCellText(item.As<ILine>().Get(), cell, text);
            names.push_back(text);
        }
        CoTaskMemFree(lines.pElems);
        return names;
    }

    // Optional because it can be built only once SetUp knows the folder, and has to be taken down
    // at a set point in TearDown.
    std::optional<common::testing::OwnRegistry> registry;
    std::vector<DWORD> cookies;
    kv::ComPtr<_IKvtDatabase> database;
    kv::ComPtr<CTestDatabaseView> view;
};

// Checks the registration left by the module itself; the fixture writes only the rate database's
// ProgID and the class objects of the fakes.
TEST_F(DatabaseModule, BothModulesAreRegisteredUnderTheirProgIdsOnly)
{
    const std::pair<const char16_t*, const char16_t*> modules[] = {
        {u"KVT.PlanObj.DatabaseModule", u"{ABFA03EE-DE3E-4A4E-869D-66721114AC54}"},
        {u"KVT.PlanObj.CreateReportModule", u"{3F2C6D1E-0222-4021-B511-94C8A326A600}"},
    };
    for (const auto& [progId, clsid] : modules) {
        std::u16string named, model, typeLib;
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", u"", named));
        EXPECT_EQ(named, clsid);
        const std::u16string key = std::u16string(u"CLSID\\") + clsid;
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", model));
        EXPECT_EQ(model, u"Apartment");
        EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, key + u"\\Programmable")) << kv::ToUtf8(progId);
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"", typeLib));
        EXPECT_EQ(typeLib, u"{698D1D23-65CF-495C-87F3-7C5C68CC95C5}");
        // The suffix .1 is the usual form of a version-dependent ProgID, and neither module may
        // have one.
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, std::u16string(progId) + u".1"));
    }
}

// All three sources hold an entry, so a refusal cannot come from having nothing to add. It has to
// come from the doubled master.
TEST_F(DatabaseModule, AFormWithTwoMastersAddsNothing)
{
    RateData().expenses = {Rate(u"A")};
    RateData().machines = {{2, u"M1", u"Кран", u"маш.-ч", 1, 100}};
    RateData().materials = {{3, u"P1", u"Цемент", u"т", 1, 50}};
    kv::ComPtr<CTwoMasterForm> twice = MakeFake<CTwoMasterForm>();
    twice->real = plan.form;
    outer->Add(u"Form", twice.As<IDispatch>().Get());
    // The three methods share one signature, so pointers to them can run through the same check.
    for (auto method : {&_IKvtDatabase::AddExpense, &_IKvtDatabase::AddSNBMachineLine,
                        &_IKvtDatabase::AddSNBMaterialLine}) {
        EXPECT_EQ((database.Get()->*method)(Outer()), E_FAIL);
    }
    // E_FAIL alone would not exclude lines added before the failure, so the sets are checked as
    // well.
    EXPECT_TRUE(SetNames(u"РаботыРесурсы").empty());
    EXPECT_TRUE(SetNames(u"Машины").empty());
    EXPECT_TRUE(SetNames(u"Материалы").empty());
}

TEST_F(DatabaseModule, RatesArriveInTheDatabasesOrderWithTheirResources)
{
    // The first rate mixes a type 1 row with a negative rate, a type 5 row and a material. Only
    // two lines are expected from these three rows: type 5 leaves none.
    RateData().expenses = {Rate(u"A", {{1, u"L", u"Рабочие", u"чел.-ч", -3, 9},
                                       {5, u"X", u"Неизвестное", u"", 1, 1},
                                       {3, u"P", u"Песок", u"м3", 0.5, 40}}),
                           Rate(u"B"), Rate(u"C")};
    // Both insertion positions must give A, B, C; code that inserted each rate before the last one
    // would give C, B, A.
    const int positions[] = {0, 1};
    for (int position : positions) {
        SCOPED_TRACE(position);
        // Clears what the previous round added, otherwise the second round would find six jobs.
        plan.jobs->RemoveAllSubLines();
        view->position = position;
        ASSERT_EQ(database->AddExpense(Outer()), S_OK);
        EXPECT_EQ(SetNames(u"РаботыРесурсы", u"Code"), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    }
    tagCAUNK jobs{};
    ASSERT_EQ(plan.jobs->GetSubLines(GUID{}, &jobs, TRUE), S_OK);
    kv::ComPtr<ILine> first;
    jobs.pElems[0]->QueryInterface(ILine::iid, first.PutVoid());
    // The pointer to the first job got its own reference from QueryInterface, so all references in
    // the array can be released, the first one included.
    for (ULONG i = 0; i < jobs.cElems; ++i)
        jobs.pElems[i]->Release();
    CoTaskMemFree(jobs.pElems);

    tagCAUNK subs{};
    ASSERT_EQ(first->GetSubLines(GUID{}, &subs, TRUE), S_OK);
    std::vector<std::u16string> types;
    for (ULONG i = 0; i < subs.cElems; ++i) {
        kv::ComPtr<ILine> sub;
        subs.pElems[i]->QueryInterface(ILine::iid, sub.PutVoid());
        kv::Bstr type;
        sub->GetTypeName(&type);
        types.push_back(type.Str());
        if (type.View() == u"Затраты") {
            // The starting values differ from the expected 0 and 12.5, so a cell that could not be
            // read fails the test. The row itself says -3 and 9: the negative rate ends as 0, and
            // the price does not come from the row.
            double rate = -1, price = 0;
            GetCellDouble(sub.Get(), u"Rate", &rate);
            GetCellDouble(sub.Get(), u"Price", &price);
            EXPECT_EQ(rate, 0.0);
            EXPECT_EQ(price, 12.5);  // the rate's pay
        }
        subs.pElems[i]->Release();
    }
    CoTaskMemFree(subs.pElems);
    EXPECT_EQ(types, (std::vector<std::u16string>{u"Затраты", u"Материал"}));
    double production = 0;
    GetCellDouble(first.Get(), u"Production", &production);
    EXPECT_EQ(production, 1.0);
}

// The same material added twice gives one line. A name differing only in the case of its first
// letter, with the other values equal, gives a second.
TEST_F(DatabaseModule, ListEntriesAreAddedOnceAndLetterCaseCounts)
{
    RateData().materials = {{3, u"P1", u"Цемент", u"т", 2, 50}};
    ASSERT_EQ(database->AddSNBMaterialLine(Outer()), S_OK);
    ASSERT_EQ(database->AddSNBMaterialLine(Outer()), S_OK);
    EXPECT_EQ(SetNames(u"Материалы"), (std::vector<std::u16string>{u"Цемент"}));
    RateData().materials = {{3, u"P1", u"цемент", u"т", 2, 50}};
    ASSERT_EQ(database->AddSNBMaterialLine(Outer()), S_OK);
    EXPECT_EQ(SetNames(u"Материалы").size(), 2u);

    // The row's rate is 7, so the 0 expected below cannot simply have been copied from it.
    RateData().machines = {{2, u"M1", u"Кран", u"маш.-ч", 7, 100}};
    ASSERT_EQ(database->AddSNBMachineLine(Outer()), S_OK);
    kv::ComPtr<ILine> machines = MasterDataSet(plan.master.Get(), u"Машины");
    tagCAUNK lines{};
    ASSERT_EQ(machines->GetSubLines(GUID{}, &lines, TRUE), S_OK);
    ASSERT_EQ(lines.cElems, 1u);
    kv::ComPtr<ILine> machine;
    // The line is kept through a reference of its own before the array's reference is released.
    lines.pElems[0]->QueryInterface(ILine::iid, machine.PutVoid());
    lines.pElems[0]->Release();
    CoTaskMemFree(lines.pElems);
    double rate = 0, price = 0;
    GetCellDouble(machine.Get(), u"Rate", &rate);
    GetCellDouble(machine.Get(), u"Price", &price);
    EXPECT_EQ(rate, 0.0);  // a list entry gets no consumption
    EXPECT_EQ(price, 100.0);
}

TEST_F(DatabaseModule, TheCodeDialogAsksTheDatabaseForTheTypedCode)
{
    RateData().expenses = {Rate(u"Е01-01")};
    // No dialog handler is installed yet, so the dialog ends without a typed code. This still
    // counts as success, but nothing is looked up or added.
    EXPECT_EQ(database->AddExpenseByCode(Outer()), S_OK);  // cancelled: the user's default
    EXPECT_TRUE(SetNames(u"РаботыРесурсы").empty());
    EXPECT_TRUE(RateData().codesAsked.empty());

    // The handler is chosen by window title and must be installed before the call, because
    // AddExpenseByCode returns only after the dialog has closed.
    kv::win::OnDialog(u"Шифр работы", [](HWND d) {
        SetDlgItemTextW(d, 412, u"Е01-01");
        // The picture is taken before IDOK closes the window.
        EXPECT_LE(Picture(d, "code_dialog.png"), 20);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(database->AddExpenseByCode(Outer()), S_OK);
    EXPECT_EQ(RateData().codesAsked, std::vector<std::u16string>{u"Е01-01"});
    EXPECT_EQ(SetNames(u"РаботыРесурсы", u"Code"), std::vector<std::u16string>{u"Е01-01"});
}

// Version 2 is refused and 32 accepted. The refusal is S_FALSE, which SUCCEEDED would also accept,
// so the exact value is compared and the report count is checked beside it.
TEST_F(DatabaseModule, ReportsOpenOnlyForPlansOfVersionThreeAndOn)
{
    kv::ComPtr<_IData> version;
    ASSERT_TRUE(GetFormPropertyData(plan.form.Get(), u"KVTVER", version.GetAddressOf()));
    version->put_Int(2);
    EXPECT_EQ(database->CreateReport(Outer()), S_FALSE);
    EXPECT_EQ(CFakeReportModule::Calls(), 0);
    version->put_Int(32);
    EXPECT_EQ(database->CreateReport(Outer()), S_OK);
    EXPECT_EQ(CFakeReportModule::Calls(), 1);
}

// Three runs on one job that starts with the code A: document version 31 changes nothing, version
// 32 appends, and version 32 with the box ticked replaces.
TEST_F(DatabaseModule, AlternativeCodesFollowTheDocumentVersionAndTheClearFlag)
{
    kv::ComPtr<IPlanJobLine> job = AddEstimateJob(plan, u"Е01-01", u"Кладка", u"м3", 1);
    job->SetAltCode(kv::Bstr(u"A"));

    plan.doc->SetCurrentDocVersion(31);
    // Below version 32 the call succeeds without creating an engine. No dialog handler is needed
    // for this run.
    EXPECT_EQ(database->AssignAltCodes(Outer()), S_OK);
    EXPECT_EQ(Native().engines, 0);

    plan.doc->SetCurrentDocVersion(32);
    kv::win::OnDialog(u"Назначение кодов", [](HWND d) {
        // The single rate base is expected to be selected already, so IDOK works without a choice.
        EXPECT_EQ(SendDlgItemMessageW(d, 543, LB_GETCURSEL, 0, 0), 0);
        EXPECT_LE(Picture(d, "alt_codes_dialog.png"), 20);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(database->AssignAltCodes(Outer()), S_OK);
    kv::Bstr alt;
    job->GetAltCode(&alt);
    // The old code is kept and the record's text follows after a space: A and B give "A B".
    EXPECT_EQ(alt.Str(), u"A B");
    // Checked before the next run, which looks the code up again. One job must cause one lookup.
    ASSERT_EQ(Native().codes.size(), 1u);
    EXPECT_EQ(common::FromAnsi(Native().codes[0]), u"Е01-01");

    kv::win::OnDialog(u"Назначение кодов", [](HWND d) {
        // With control 568 ticked the earlier "A B" is dropped, leaving B alone and not "A B B".
        CheckDlgButton(d, 568, BST_CHECKED);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(database->AssignAltCodes(Outer()), S_OK);
    job->GetAltCode(&alt);
    EXPECT_EQ(alt.Str(), u"B");
}

// The view holds no links here, so CountLine is logged but ItemLine is not, and the dialog opens
// with OK disabled.
TEST_F(DatabaseModule, LinksAreTakenFromTheViewWhichIsClearedBeforeTheDialog)
{
    bool shown = false;
    kv::win::OnDialog(u"Редактирование связи", [&](HWND d) {
        shown = true;
        // Written into the view's own log, which makes the order of clearing and showing visible
        // in one sequence.
        view->calls.push_back("dialog");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(database->LinksProperty(Outer()), S_OK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"CountLine", "ClearLine", "dialog"}));
}

}  // namespace
}  // namespace osgard::test
