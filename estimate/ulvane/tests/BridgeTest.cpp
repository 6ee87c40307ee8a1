// The bridge over the stand-in of Vessora's database component, created by
// its ProgID through the build registry as its callers create it.
#include "NativeStandIn.h"

#include "idl/QMVessaObjectsLibrary.h"

#include <kvcom/errorinfo.h>
#include <kvcom/ptr.h>
#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ulvane::test {

namespace {

const char kFixture[] = R"(rate t0=Е01-01-001 t1=Кладка t2=м3 t19=А-1 n0=100 n1=40 n2=20 n3=5 n4=35 n16=7.9
res 0 t0=С-101 t1=Цемент t2=т n17=4500 n18=0.25 first=1
res 1 t0=М-5 t1=Кран t2=маш.-ч n17=900 n18=0.1
res 3 t0=С-200 t1=Вода t2=м3 n17=30 n18=1 first=0
res 2 t0=1-100 t1=Каменщик t2=чел.-ч n21=8 n22=3.5 n50=1
res 2 t0=2 t1=Машинист t2=чел.-ч n21=2
rate t0=Е01-01-002 t1=Штукатурка t2=м2 n1=12 n16=-2.5
res 2 t0=1-200 t1=Штукатур t2=чел.-ч n21=0 n50=1
rate t0=Е01-01-003 t1=null t2=м2 n0=nan n16=nan
material t0=С-101 t1=Цемент t2=т n17=4500 n18=0.25
machine t0=М-5 t1=Кран t2=маш.-ч n17=900 n18=0.1
)";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        // Loaded and installed before the bridge is created, so the bridge can't meet an older
        // database. The tests compare whole call logs, which requires the log to start empty here.
        StandIn::The().Reset(kFixture);
        StandIn::The().Install();
        bridge = Create();
        // A fatal failure in SetUp skips the test body but not TearDown, which therefore checks
        // the pointer again.
        ASSERT_TRUE(bridge);
    }
    void TearDown() override
    {
        if (bridge)
            bridge->InitVsExp(0, nullptr);
        bridge = nullptr;
        StandIn::The().Remove();
        kv::win::ResetWindowManager();
    }
    // Goes through the ProgID as a client would, so the registration is tested too. Any failure
    // shows as an empty pointer, which the caller must check.
    static kv::ComPtr<_IVsExpOrig> Create()
    {
        CLSID clsid{};
        kv::ComPtr<_IVsExpOrig> made;
        if (SUCCEEDED(CLSIDFromProgID(u"Vessora.VsExpOrig", &clsid)))
            CoCreateInstance(clsid, nullptr, CLSCTX_ALL, _IVsExpOrig::iid, made.PutVoid());
        return made;
    }
    // Accepts either collection: it asks for the rate interface first and then for the resource
    // interface, whose index is a variant and not a number.
    static kv::ComPtr<IDispatch> Item(IDispatch* collection, int32_t index)
    {
        kv::ComPtr<_IVsResources> resources;
        kv::ComPtr<_IVsExpenses> expenses;
        kv::Variant item;
        if (collection->QueryInterface(_IVsExpenses::iid, expenses.PutVoid()) == S_OK)
            expenses->get_Item(index, &item);
        else if (collection->QueryInterface(_IVsResources::iid, resources.PutVoid()) == S_OK) {
            kv::Variant at;
            at.vt = VT_I4;
            at.lVal = index;
            resources->get_Item(at, &item);
        }
        kv::ComPtr<IDispatch> out;
        // A bad index leaves the variant empty, as get_Item initializes it before checking; the
        // result is then an empty pointer.
        if (item.vt == VT_DISPATCH)
            out = item.pdispVal;
        return out;
    }
    static int32_t Count(_IVsResources* resources)
    {
        // Starts at -1, so a failed call can't be mistaken for an empty collection.
        int32_t count = -1;
        resources->get_Count(&count);
        return count;
    }

    kv::ComPtr<_IVsExpOrig> bridge;
};

// A plain copy of the fields under test, so a whole resource list can be compared in one
// expectation. The expected lists are written in this member order: type, code, rate, price,
// grade.
struct ResourceSeen {
    int32_t type;
    std::u16string code;
    double rate, price, grade;
};

// Reads the list the way a client does, through get_Count and get_Item, so the order compared is
// the order a client sees.
std::vector<ResourceSeen> ResourcesOf(_IVsExpense* expense)
{
    kv::ComPtr<_IVsResources> resources;
    expense->get_Resources(resources.GetAddressOf());
    std::vector<ResourceSeen> seen;
    int32_t count = 0;
    resources->get_Count(&count);
    for (int32_t i = 0; i < count; ++i) {
        // New variants at each pass: get_Item overwrites its target without clearing it, so a
        // reused one would lose a reference.
        kv::Variant at, item;
        at.vt = VT_I4;
        at.lVal = i;
        resources->get_Item(at, &item);
        kv::ComPtr<_IVsResource> resource;
        item.pdispVal->QueryInterface(_IVsResource::iid, resource.PutVoid());
        ResourceSeen r{};
        kv::Bstr code;
        resource->get_Type(&r.type);
        resource->get_Code(&code);
        resource->get_Rate(&r.rate);
        resource->get_Price(&r.price);
        resource->get_AvgGrade(&r.grade);
        r.code = code.Str();
        seen.push_back(r);
    }
    return seen;
}

bool operator==(const ResourceSeen& a, const ResourceSeen& b)
{
    return a.type == b.type && a.code == b.code && a.rate == b.rate && a.price == b.price && a.grade == b.grade;
}

// Used by the test library to print a resource when a comparison fails; the code is converted
// since the stream takes narrow text.
std::ostream& operator<<(std::ostream& out, const ResourceSeen& r)
{
    return out << r.type << " " << kv::ToUtf8(r.code) << " " << r.rate << " " << r.price << " " << r.grade;
}

}  // namespace

TEST_F(BridgeTest, OneObjectPerProcess)
{
    kv::ComPtr<_IVsExpOrig> second = Create();
    // The first pointer is still held here, so the second creation has to find the living object.
    EXPECT_TRUE(kv::SameObject(bridge.Get(), second.Get()));
    kv::ComPtr<ISupportErrorInfo> errors = bridge.As<ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(_IVsExpOrig::iid), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
}

TEST_F(BridgeTest, RatesWithTheirResources)
{
    kv::ComPtr<_IVsExpenses> expenses;
    ASSERT_EQ(bridge->GetExpenses(2026, 3, expenses.GetAddressOf()), S_OK);
    // The attach and open steps appear only now, which shows that creating the bridge in SetUp
    // didn't connect it.
    EXPECT_EQ(StandIn::The().calls, (std::vector<std::string>{"attach", "open", "base 0", "rates"}));
    int32_t count = 0;
    expenses->get_Count(&count);
    ASSERT_EQ(count, 3);

    kv::ComPtr<_IVsExpense> first = Item(expenses.Get(), 0).As<_IVsExpense>();
    kv::Bstr code, alt;
    // Salary starts at -1, a value the fixture can't produce, so a getter that wrote nothing would
    // be noticed.
    double direct = 0, salary = -1, materials = 0;
    int32_t definer = 0;
    first->get_Code(&code);
    first->get_AltCode(&alt);
    first->get_DirectCost(&direct);
    first->get_Salary(&salary);
    first->get_Materials(&materials);
    first->get_Definer(&definer);
    EXPECT_EQ(code.View(), u"Е01-01-001");
    EXPECT_EQ(alt.View(), u"А-1");
    EXPECT_EQ(direct, 100);
    EXPECT_EQ(materials, 35);
    // The fixture holds 7.9; rounding to the nearest would give 8.
    EXPECT_EQ(definer, 7);
    // Only the labour line with n50=1 counts, so 40 is divided by its norm of 8, giving 5. With
    // the norm of 2 from the other labour line added, the result would be 4.
    EXPECT_DOUBLE_EQ(salary, 40.0 / 8) << "wages over the labour norm of the labour of flag 1";
    // In kind order; the labour of code "2" is left out.
    EXPECT_EQ(ResourcesOf(first.Get()), (std::vector<ResourceSeen>{{3, u"С-101", 0.25, 4500, 0},
                                                                    {4, u"С-200", 1, 30, 0},
                                                                    {2, u"М-5", 0.1, 900, 0},
                                                                    {1, u"1-100", 8, 0, 3.5}}));

    // A labour norm of 0 leaves the wage as it was; the classifier truncates toward zero.
    kv::ComPtr<_IVsExpense> second = Item(expenses.Get(), 1).As<_IVsExpense>();
    second->get_Salary(&salary);
    second->get_Definer(&definer);
    // The variable still holds 5 from the first rate, so 0 proves the getter wrote it. The
    // fixture's 12 isn't divided by the norm of 0; the rate keeps the zero it was constructed
    // with.
    EXPECT_EQ(salary, 0);
    // From -2.5, where rounding down would give -3.
    EXPECT_EQ(definer, -2);

    // A null text and values that are no numbers.
    kv::ComPtr<_IVsExpense> third = Item(expenses.Get(), 2).As<_IVsExpense>();
    kv::Bstr name;
    third->get_Name(&name);
    third->get_DirectCost(&direct);
    third->get_Definer(&definer);
    EXPECT_EQ(name.View(), u"");
    // The variable held 100 before, so this zero comes from the rate: the fixture's nan is turned
    // into 0 on the way.
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(definer, 0);
}

// The price base yields a single current item for each call, packed in a collection of one. Its
// type number matches the one the same kind of resource has inside a rate: 3 for the material, 2
// for the machine.
TEST_F(BridgeTest, CurrentMaterialAndMachine)
{
    kv::ComPtr<_IVsResources> materials, machines;
    ASSERT_EQ(bridge->GetMaterials(2000, 1, materials.GetAddressOf()), S_OK);
    ASSERT_EQ(bridge->GetMachines(2000, 1, machines.GetAddressOf()), S_OK);
    ASSERT_EQ(Count(materials.Get()), 1);
    ASSERT_EQ(Count(machines.Get()), 1);
    kv::ComPtr<_IVsResource> material = Item(materials.Get(), 0).As<_IVsResource>();
    kv::ComPtr<_IVsResource> machine = Item(machines.Get(), 0).As<_IVsResource>();
    int32_t type = 0;
    double grade = -1, price = 0;
    material->get_Type(&type);
    material->get_AvgGrade(&grade);
    material->get_Price(&price);
    EXPECT_EQ(type, 3);
    // The material line has no grade, so the resource's initial 0 is expected; -1 would mean that
    // the getter wrote nothing.
    EXPECT_EQ(grade, 0);
    EXPECT_EQ(price, 4500);
    machine->get_Type(&type);
    EXPECT_EQ(type, 2);
    // Material and machine differ in the kind asked for: the machine is current 1, the material
    // current 0.
    EXPECT_EQ(StandIn::The().calls.back(), "current 1");
}

TEST_F(BridgeTest, RateByCode)
{
    kv::ComPtr<_IVsExpense> found;
    ASSERT_EQ(bridge->GetExpenseByCode(2026, 3, kv::Bstr(u"Е01-01-002"), found.GetAddressOf()), S_OK);
    ASSERT_TRUE(found);
    kv::Bstr name;
    found->get_Name(&name);
    EXPECT_EQ(name.View(), u"Штукатурка");

    // An invalid address that is never followed; it only makes visible that the bridge resets the
    // out-pointer when no rate is found.
    _IVsExpense* none = reinterpret_cast<_IVsExpense*>(1);
    // An unknown code is reported by this failure code directly, unlike the cases of the next
    // test, which arrive as DISP_E_EXCEPTION.
    EXPECT_EQ(bridge->GetExpenseByCode(2026, 3, kv::Bstr(u"Х-0"), &none), HRESULT(0x80040201));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(bridge->GetExpenseByCode(2026, 3, nullptr, &none), E_POINTER);
    EXPECT_EQ(bridge->GetExpenses(0, 0, nullptr), E_POINTER);
}

// Runs a table of broken steps, each against one member, and compares the text left as error
// information. The same broken step gives different texts in different members, so the member is
// part of each case.
TEST_F(BridgeTest, FailuresArriveAsErrorInformation)
{
    enum Member { Expenses, ByCode, Materials, Machines, Show, Register };
    struct Case {
        const char* failing;  // a step of the stand-in, or "" for an empty base
        Member member;
        const char16_t* message;
    } const cases[] = {
        {"base0", Expenses, u"Невозможно получить текущую базу расценок"},
        {"enumrates", Expenses, u"Ошибка выполнения GetExpenses()."},
        {"reset", Expenses, u"Неопознанная ошибка."},
        {"", Expenses, u"GetExpenses() не вернула ни одной расценки."},
        {"base0", ByCode, u"Ошибка: нет базы данных"},
        {"base1", Materials, u"Нет базы ценников."},
        {"", Materials, u"Не удалось получить материал из базы."},
        {"", Machines, u"Не удалось получить машину из базы."},
        // Without a native database every member answers as without its base.
        {"create", Expenses, u"Невозможно получить текущую базу расценок"},
        {"create", ByCode, u"Ошибка: нет базы данных"},
        {"link", Materials, u"Нет базы ценников."},
        {"open", Show, u"Ошибка: нет базы данных"},
        {"create", Register, u"Ошибка: нет базы данных"},
    };
    for (const Case& c : cases) {
        // Disconnects first, so the steps of connecting, such as create, link and open, run again
        // and can fail in this case.
        bridge->InitVsExp(0, nullptr);
        // A case with a named step gets the full fixture, so only that step can be the cause; the
        // empty name gets a base without records. Reset must also drop the step broken by the case
        // before, or its message would come first.
        StandIn::The().Reset(*c.failing ? kFixture : "");
        if (*c.failing)
            StandIn::The().failing.insert(c.failing);
        kv::ComPtr<_IVsExpenses> expenses;
        kv::ComPtr<_IVsExpense> expense;
        kv::ComPtr<_IVsResources> resources;
        HRESULT hr = S_OK;
        switch (c.member) {
        case Expenses: hr = bridge->GetExpenses(0, 0, expenses.GetAddressOf()); break;
        case ByCode: hr = bridge->GetExpenseByCode(0, 0, kv::Bstr(u"Е01-01-001"), expense.GetAddressOf()); break;
        case Materials: hr = bridge->GetMaterials(0, 0, resources.GetAddressOf()); break;
        case Machines: hr = bridge->GetMachines(0, 0, resources.GetAddressOf()); break;
        case Show: hr = bridge->ShowDBWnd(); break;
        case Register: hr = bridge->RegisterDatabase(); break;
        }
        // The return code is the same for every case, so the message is what tells them apart.
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.failing << " " << kv::ToUtf8(c.message);
        EXPECT_EQ(kv::TakeErrorDescription(), c.message) << c.failing;
    }
}

TEST_F(BridgeTest, ACallWhileTheNativeWindowRunsIsRefused)
{
    HRESULT during = E_FAIL;
    _IVsResources* result = reinterpret_cast<_IVsResources*>(1);
    HWND foreground = nullptr, native = nullptr;
    // Runs inside ShowDBWnd, while that member still counts as running. The bridge's lock is
    // recursive, so a nested call on this thread gets as far as the refusal and doesn't block.
    StandIn::The().whileShowing = [&] {
        native = FindWindowExW(nullptr, nullptr, u"TfShowVs", nullptr);
        during = bridge->GetMaterials(2000, 1, &result);
        foreground = GetForegroundWindow();
    };
    ASSERT_EQ(bridge->ShowDBWnd(), S_OK);
    // A refusal is reported as success, so a caller has to test the pointer it receives and not
    // only the return code.
    EXPECT_EQ(during, S_OK);
    EXPECT_EQ(result, nullptr) << "a refused call hands out nothing";
    ASSERT_TRUE(native);
    // Besides warning the user, the refusal brings the open native window to the front.
    EXPECT_EQ(foreground, native);
    const auto& boxes = kv::win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Окно СНБ уже открыто, для выполнения действия закройте его.");
    EXPECT_EQ(boxes[0].caption, u"Внимание");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
    // The window call is still the last one logged.
    EXPECT_EQ(StandIn::The().calls.back(), "show 0");

    // Afterwards the counter is down again.
    kv::ComPtr<_IVsResources> materials;
    // Goes through only if ShowDBWnd lowered the counter on its way out; otherwise it would return
    // S_OK with a null pointer, which the next line would catch.
    EXPECT_EQ(bridge->GetMaterials(2000, 1, materials.GetAddressOf()), S_OK);
    EXPECT_TRUE(materials);
    EXPECT_EQ(bridge->RegisterDatabase(), S_OK);
    // Registering uses the same native window call as ShowDBWnd, in mode 3 in place of 0.
    EXPECT_EQ(StandIn::The().calls.back(), "show 3");
}

TEST_F(BridgeTest, InitWithZeroDisconnects)
{
    ASSERT_EQ(bridge->InitVsExp(1, nullptr), S_OK);
    // A nonzero flag connects at once but opens no base; that waits for the first member needing
    // one.
    EXPECT_EQ(StandIn::The().calls, (std::vector<std::string>{"attach", "open"}));
    ASSERT_EQ(bridge->InitVsExp(0, nullptr), S_OK);
    EXPECT_EQ(StandIn::The().calls.back(), "close");
    // The next member connects again.
    kv::ComPtr<_IVsResources> materials;
    ASSERT_EQ(bridge->GetMaterials(2000, 1, materials.GetAddressOf()), S_OK);
    // The whole log is compared, so the second attach and open prove a new connection and not a
    // reused one.
    EXPECT_EQ(StandIn::The().calls, (std::vector<std::string>{"attach", "open", "close", "attach", "open", "base 1",
                                                               "current 0"}));
}

// Calls the bridge as a script would: the name is resolved to an id, then invoked with variants.
TEST_F(BridgeTest, MembersThroughIDispatch)
{
    kv::ComPtr<IDispatch> dispatch = bridge.As<IDispatch>();
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetMachines")};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    kv::Variant args[2];
    // Arguments of Invoke are stored last to first, so the month 1 comes before the year 2000.
    args[0].vt = VT_I4, args[0].lVal = 1;
    args[1].vt = VT_I4, args[1].lVal = 2000;
    // Two arguments for a method with three parameters: the out-pointer is not passed, and the
    // collection arrives in the result variant.
    DISPPARAMS params{args, nullptr, 2, 0};
    kv::Variant result;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    kv::ComPtr<_IVsResources> machines;
    ASSERT_EQ(result.pdispVal->QueryInterface(_IVsResources::iid, machines.PutVoid()), S_OK);
    kv::ComPtr<_IVsResource> machine = Item(machines.Get(), 0).As<_IVsResource>();
    kv::Bstr code;
    machine->get_Code(&code);
    EXPECT_EQ(code.View(), u"М-5");
}

}  // namespace ulvane::test
