// The bridge to Vessora's rate and price database.
#include "VsExpOrig.h"

#include "VsExpense.h"
#include "VsExpenses.h"
#include "VsResource.h"
#include "VsResources.h"
#include "common/Guarded.h"

#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ulvane {

namespace {

// Reads rates, materials and machines out of the native database and copies them into Ulvane's own
// objects. The queries and window calls go through Run, which connects on demand, turns a call
// away while another is inside, and reports thrown failures as error information. Within it, Base
// fetches a native base, Collect drains an enumerator, and FillExpense and MakeResource copy the
// fields. Connect and Disconnect change m_database and m_connected under the object's lock, while
// m_entrance counts the members at work. InitVsExp opens or closes the connection outside Run.
constexpr const char16_t kNoRateBase[] = u"Невозможно получить текущую базу расценок";
constexpr const char16_t kNoDatabase[] = u"Ошибка: нет базы данных";
constexpr const char16_t kNoPriceBase[] = u"Нет базы ценников.";
constexpr const char16_t kUnknownError[] = u"Неопознанная ошибка.";

// A failure reported to the caller as error information.
struct Failure : std::runtime_error {
    // Only the pointer is kept, so the text must outlive the throw, as string literals do.
    explicit Failure(const char16_t* text) : std::runtime_error("bridge failure"), message(text) {}
    const char16_t* message;
};

HRESULT Report(const char16_t* message) noexcept
{
    return kv::SetError(DISP_E_EXCEPTION, _IVsExpOrig::iid, message, kProgID_VsExpOrig);
}

// Runs a member's work, turning a reported failure or any exception into
// error information with DISP_E_EXCEPTION.
template <class Work>
HRESULT Guard(Work&& work) noexcept
{
    try {
        // A failed HRESULT that the work returns passes through unchanged and gets no message
        // here; only exceptions do.
        return work();
    } catch (const Failure& failure) {
        return Report(failure.message);
    } catch (...) {
        return Report(kUnknownError);
    }
}

// A number field; a value that is no number counts as 0.
double Number(INativeRecord* record, int32_t field) noexcept
{
    const double value = record->GetNumber(field);
    // Infinities become 0 as well as NaN, so neither reaches the objects handed to callers.
    return std::isfinite(value) ? value : 0.0;
}

int32_t WholeNumber(double value) noexcept
{
    // Converting a double outside the int32 range is undefined in C++, so 3e9 becomes 2147483647
    // first. Values in range lose their fraction towards zero, 2.9 giving 2. NaN would pass both
    // tests, so the value must come through Number.
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// A text field; a null text stays empty.
kv::Bstr Text(INativeRecord* record, int32_t field)
{
    kv::Bstr text;
    record->GetText(field, &text);
    if (!text.Get())
        text = kv::Bstr(u"");
    return text;
}

// Every item an enumerator gives, each held; a null enumerator gives none.
std::vector<kv::ComPtr<IUnknown>> Collect(IEnumUnknown* items)
{
    std::vector<kv::ComPtr<IUnknown>> all;
    if (!items)
        return all;
    // The enumerator may stand anywhere in its list, so it is rewound first; any answer but S_OK
    // is a failure.
    if (items->Reset() != S_OK)
        throw Failure(kUnknownError);
    for (;;) {
        IUnknown* item = nullptr;
        ULONG fetched = 0;
        // Next answers S_FALSE at the end of the list. An item that comes with such an answer is
        // still released, so its reference is not lost.
        if (items->Next(1, &item, &fetched) != S_OK || !item) {
            if (item)
                item->Release();
            break;
        }
        kv::ComPtr<IUnknown> held;
        // Attach takes over the reference that Next gave, without adding one; the copy in the
        // vector holds its own.
        held.Attach(item);
        all.push_back(held);
    }
    return all;
}

template <class T>
kv::ComPtr<T> Make(const char16_t* failure)
{
    T* made = nullptr;
    if (FAILED(kv::CreateObject(&made)) || !made)
        throw Failure(failure);
    kv::ComPtr<T> held;
    // From here the reference belongs to held, so a later throw releases the object.
    held.Attach(made);
    return held;
}

// A resource record into a resource object; S is the rate's labour wage
// that a labour resource of flag 1.0 sets from the rate's wages W.
kv::ComPtr<CVsResource> MakeResource(INativeResourceRecord* record, double wages, double& salary)
{
    kv::ComPtr<CVsResource> resource = Make<CVsResource>(kUnknownError);
    kv::Bstr code = Text(record, RSF_CODE), name = Text(record, RSF_NAME), unit = Text(record, RSF_UNIT);
    const int32_t kind = record->GetKind();
    // Any other kind gives the object as it was made, with no field set and salary untouched.
    if (kind < 0 || kind > 3)
        return resource;
    resource->SetCode(code.Get());
    resource->SetName(name.Get());
    resource->SetUnit(unit.Get());
    if (kind == 2) {
        // With wages of 20 and a norm of 8, a record whose flag is 1.0 sets salary to 2.5. A later
        // flagged record overwrites it, so the last one counts. Labour gets a grade but no price.
        const double norm = Number(record, RSF_LABOUR_NORM);
        // A labour norm of 0 would make an infinite wage: S stays as it is.
        if (Number(record, RSF_LABOUR_FLAG) == 1.0 && norm != 0.0)
            salary = wages / norm;
        resource->SetType(VRT_LABOUR);
        resource->SetRate(norm);
        resource->SetAvgGrade(Number(record, RSF_GRADE));
        return resource;
    }
    // Kinds 0 and 3 both reach the else branch, where the record's own answer and not its kind
    // chooses the material type.
    if (kind == 1)
        resource->SetType(VRT_MACHINE);
    else
        resource->SetType(record->IsFirstKindMaterial() == 1 ? VRT_MATERIAL : VRT_MATERIAL_SECOND);
    resource->SetRate(Number(record, RSF_NORM));
    resource->SetPrice(Number(record, RSF_PRICE));
    return resource;
}

std::string AnsiText(BSTR text)
{
    std::u16string_view wide(text, SysStringLen(text));
    std::string ansi;
    // The first call measures and the second fills. With an explicit length no terminator is
    // counted, so the string has exactly the converted size; an empty text gives 0 and stays
    // empty.
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        ansi.resize(size_t(size));
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), ansi.data(), size, nullptr, nullptr);
    }
    return ansi;
}

}  // namespace

// Raises the entrance counter for the rest of a member and lowers it on
// every way out.
class CVsExpOrig::Entrance {
public:
    explicit Entrance(CVsExpOrig& owner) noexcept : m_owner(owner) { ++m_owner.m_entrance; }
    ~Entrance() { --m_owner.m_entrance; }
    // A copy would lower the counter a second time for a single raise.
    Entrance(const Entrance&) = delete;
    Entrance& operator=(const Entrance&) = delete;

private:
    CVsExpOrig& m_owner;
};

template <class Work>
HRESULT CVsExpOrig::Run(Work&& work) noexcept
{
    return Guard([&]() -> HRESULT {
        // Success here does not prove there is a connection: Connect also returns S_OK when the
        // database cannot be created or opened. The work must therefore test for a null base or
        // database itself.
        HRESULT hr = Connect();
        if (FAILED(hr))
            return hr;
        // A refused call succeeds without doing anything, and its out pointer keeps the null set
        // before Run.
        if (Refused())
            return S_OK;
        // Raised only after the test above, since otherwise the call would refuse itself. The
        // destructor lowers it again when the work throws, before Guard reports the failure.
        Entrance entrance(*this);
        return work();
    });
}

std::span<const kv::DispMember> CVsExpOrig::DispTable()
{
    using C = CVsExpOrig;
    // InitVsExp is offered here in its form with a 64-bit number, since a window handle is not an
    // automation type.
    static const kv::DispMember t[] = {
        kv::DispMethodRet<C, &C::GetExpenses>(1, u"GetExpenses"),
        kv::DispMethodRet<C, &C::GetMaterials>(2, u"GetMaterials"),
        kv::DispMethodRet<C, &C::GetMachines>(3, u"GetMachines"),
        kv::DispMethodRet<C, &C::GetExpenseByCode>(4, u"GetExpenseByCode"),
        kv::DispMethod<C, &C::RegisterDatabase>(5, u"RegisterDatabase"),
        kv::DispMethod<C, &C::ShowDBWnd>(6, u"ShowDBWnd"),
        kv::DispMethod<C, &C::InitVsExpByNumber>(7, u"InitVsExp"),
    };
    return t;
}

HRESULT CVsExpOrig::Connect()
{
    // Held until the database is open, so two threads cannot both find it unconnected and open it
    // twice.
    std::lock_guard<CLockable> lock(*this);
    if (m_connected)
        return S_OK;
    // A window given through InitVsExp comes first; the caller's active window is only the
    // fallback, and it is then kept for later connections.
    if (!m_owner)
        m_owner = GetActiveWindow();
    // A component that cannot be created leaves m_connected false, so the next member tries again
    // from the start.
    kv::ComPtr<INativeDatabase> database;
    if (FAILED(CoCreateInstance(CLSID_NativeDatabase, nullptr, CLSCTX_ALL, INativeDatabase::iid,
                                database.PutVoid())) ||
        !database)
        return S_OK;
    kv::ComPtr<IUnknown> link;
    if (FAILED(CoCreateInstance(CLSID_NativeDatabaseLink, nullptr, CLSCTX_ALL, IID_IUnknown, link.PutVoid())) ||
        !link)
        return S_OK;
    try {
        database->Attach(0, 0, link.Get());
        // Only a result of exactly 0 counts as open. The fields are set after that, so a database
        // that failed to open is dropped with the local pointer.
        if (database->Open(m_owner, 0) == 0) {
            m_database = database;
            m_connected = true;
        }
    } catch (...) {
        database->Close();
        throw;
    }
    return S_OK;
}

void CVsExpOrig::Disconnect() noexcept
{
    std::lock_guard<CLockable> lock(*this);
    // The database is closed before its reference goes. m_owner is kept, so a later member
    // connects again with the same window.
    if (m_database)
        m_database->Close();
    m_database = nullptr;
    m_connected = false;
}

bool CVsExpOrig::Refused() noexcept
{
    // A non-zero counter means that another member has not returned yet.
    if (m_entrance == 0)
        return false;
    MessageBoxW(GetActiveWindow(), u"Окно СНБ уже открыто, для выполнения действия закройте его.", u"Внимание",
                MB_ICONWARNING);
    // Searches the top-level windows by class name; when none is found, the message is all the
    // user gets.
    if (HWND native = FindWindowExW(nullptr, nullptr, u"TfShowVs", nullptr))
        SetForegroundWindow(native);
    return true;
}

kv::ComPtr<IUnknown> CVsExpOrig::Base(NativeBase which)
{
    kv::ComPtr<IUnknown> base;
    // With no connection the result is null, just as when the database has no such base, and the
    // callers turn both into their own message.
    if (m_database)
        m_database->GetBase(which, base.GetAddressOf());
    return base;
}

HRESULT CVsExpOrig::FillExpense(INativeRateRecord* record, CExpense& expense)
{
    expense.SetCode(Text(record, RF_CODE).Get());
    expense.SetName(Text(record, RF_NAME).Get());
    expense.SetUnit(Text(record, RF_UNIT).Get());
    expense.SetAltCode(Text(record, RF_ALT_CODE).Get());
    // RF_WAGES is not copied with these costs: it serves only to work out the salary from the
    // labour records below.
    expense.SetDirectCost(Number(record, RF_DIRECT));
    expense.SetMachines(Number(record, RF_MACHINES));
    expense.SetMachSalary(Number(record, RF_MACH_WAGES));
    expense.SetMaterials(Number(record, RF_MATERIALS));
    expense.SetDefiner(WholeNumber(Number(record, RF_DEFINER)));
    for (int32_t kind = 0; kind <= 2; ++kind) {
        kv::ComPtr<IEnumUnknown> items;
        // A kind without an enumerator is skipped. For kind 2 that also means SetSalary is not
        // called.
        if (record->EnumResources(items.GetAddressOf(), kind, -1) != S_OK)
            continue;
        const std::vector<kv::ComPtr<IUnknown>> resources = Collect(items.Get());
        const double wages = Number(record, RF_WAGES);
        // Starts at 0 for each kind, and is used only after kind 2, so a rate whose labour has no
        // flagged record gets a salary of 0.
        double salary = 0;
        for (const kv::ComPtr<IUnknown>& item : resources) {
            // The native record types have no interface ID to query for, so the pointer is taken
            // as it is; the slot order in NativeDatabase.h must match the component.
            auto* resource = reinterpret_cast<INativeResourceRecord*>(item.Get());
            // The labour of code "2" is no resource of the rate.
            if (kind == 2 && Text(resource, RSF_CODE).View() == u"2")
                continue;
            expense.AddResource(MakeResource(resource, wages, salary));
        }
        if (kind == 2)
            expense.SetSalary(salary);
    }
    return S_OK;
}

HRESULT CVsExpOrig::GetExpenses(int32_t, int32_t, _IVsExpenses** expenses) noexcept
{
    if (!expenses)
        return E_POINTER;
    *expenses = nullptr;
    return Run([&]() -> HRESULT {
        kv::ComPtr<CExpenses> collection = Make<CExpenses>(u"Невозможно создать объект коллекции расценок.");
        if (FAILED(collection->QueryInterface(_IVsExpenses::iid, reinterpret_cast<void**>(expenses))))
            throw Failure(u"Невозможно получить интерфейс _IVsExpenses.");
        kv::ComPtr<INativeRateBase> rates = Base(NB_RATES).As<INativeRateBase>();
        if (!rates)
            throw Failure(kNoRateBase);
        kv::ComPtr<IEnumUnknown> items;
        if (rates->EnumRates(items.GetAddressOf()) != S_OK)
            throw Failure(u"Ошибка выполнения GetExpenses().");
        const std::vector<kv::ComPtr<IUnknown>> records = Collect(items.Get());
        // A base without rates is reported as an error, not as an empty collection.
        if (records.empty())
            throw Failure(u"GetExpenses() не вернула ни одной расценки.");
        std::vector<kv::ComPtr<_IVsExpense>> list;
        for (const kv::ComPtr<IUnknown>& record : records) {
            kv::ComPtr<CExpense> expense = Make<CExpense>(u"Невозможно создать объект расценки.");
            FillExpense(reinterpret_cast<INativeRateRecord*>(record.Get()), *expense);
            list.push_back(expense.As<_IVsExpense>());
        }
        // The caller's pointer refers to this same collection, so the items set here are what it
        // sees.
        collection->SetItems(std::move(list));
        return S_OK;
    });
}

HRESULT CVsExpOrig::GetExpenseByCode(int32_t, int32_t, BSTR code, _IVsExpense** expense) noexcept
{
    if (!expense || !code)
        return E_POINTER;
    *expense = nullptr;
    return Run([&]() -> HRESULT {
        kv::ComPtr<IUnknown> base = Base(NB_RATES);
        if (!base)
            throw Failure(kNoDatabase);
        Text(reinterpret_cast<INativeRecord*>(base.Get()), RF_CODE);
        kv::ComPtr<INativeRateBase> rates = base.As<INativeRateBase>();
        if (!rates)
            throw Failure(kNoDatabase);
        const std::string ansi = AnsiText(code);
        kv::ComPtr<IUnknown> record;
        // The result of the search goes back to the caller as it is. Without a record *expense
        // stays null, so callers have to test the pointer too.
        const HRESULT hr = rates->FindRate(ansi.c_str(), record.GetAddressOf());
        if (record) {
            kv::ComPtr<CExpense> made = Make<CExpense>(u"Невозможно создать объект расценки.");
            FillExpense(reinterpret_cast<INativeRateRecord*>(record.Get()), *made);
            made->QueryInterface(_IVsExpense::iid, reinterpret_cast<void**>(expense));
        }
        return hr;
    });
}

HRESULT CVsExpOrig::CurrentResource(int32_t kind, _IVsResources** resources)
{
    kv::ComPtr<CResources> collection = Make<CResources>(u"Невозможно создать объект коллекции ресурсов.");
    if (FAILED(collection->QueryInterface(_IVsResources::iid, reinterpret_cast<void**>(resources))))
        throw Failure(u"Невозможно получить интерфейс _IVsResources.");
    kv::ComPtr<INativePriceBase> prices = Base(NB_PRICES).As<INativePriceBase>();
    if (!prices)
        throw Failure(kNoPriceBase);
    kv::ComPtr<IUnknown> found;
    const HRESULT hr = prices->CurrentRecord(kind, found.GetAddressOf(), "", "");
    // The record decides, not the result code: a null record is a failure, while with a record the
    // code is passed on to the caller.
    if (!found)
        throw Failure(kind == 0 ? u"Не удалось получить материал из базы." : u"Не удалось получить машину из базы.");
    auto* record = reinterpret_cast<INativeRecord*>(found.Get());
    kv::ComPtr<CVsResource> resource = Make<CVsResource>(kUnknownError);
    resource->SetCode(Text(record, RSF_CODE).Get());
    resource->SetName(Text(record, RSF_NAME).Get());
    resource->SetUnit(Text(record, RSF_UNIT).Get());
    resource->SetType(kind == 0 ? VRT_MATERIAL : VRT_MACHINE);
    resource->SetRate(Number(record, RSF_NORM));
    resource->SetPrice(Number(record, RSF_PRICE));
    resource->SetAvgGrade(0);
    // The collection holds exactly one resource, the current record of that kind.
    collection->SetItems({resource.As<_IVsResource>()});
    return hr;
}

HRESULT CVsExpOrig::GetMaterials(int32_t, int32_t, _IVsResources** resources) noexcept
{
    if (!resources)
        return E_POINTER;
    *resources = nullptr;
    return Run([&] { return CurrentResource(0, resources); });
}

HRESULT CVsExpOrig::GetMachines(int32_t, int32_t, _IVsResources** resources) noexcept
{
    if (!resources)
        return E_POINTER;
    *resources = nullptr;
    return Run([&] { return CurrentResource(1, resources); });
}

HRESULT CVsExpOrig::ShowWindowIn(NativeWindowMode mode)
{
    // Needed because Run goes on to the work even when no database could be opened.
    if (!m_database)
        throw Failure(kNoDatabase);
    m_database->ShowWindow(mode, 1, 1);
    return S_OK;
}

HRESULT CVsExpOrig::ShowDBWnd() noexcept
{
    // The counter stays raised until the native call returns, so other members are refused during
    // that time.
    return Run([&] { return ShowWindowIn(NWM_SHOW); });
}

HRESULT CVsExpOrig::RegisterDatabase() noexcept
{
    return Run([&] { return ShowWindowIn(NWM_REGISTER); });
}

HRESULT CVsExpOrig::InitVsExp(int32_t flag, HWND owner) noexcept
{
    return common::Guarded([&] {
        if (flag) {
            // Set before Connect, which passes it to Open. When a connection already exists,
            // Connect returns at once and the new owner serves only for the next opening.
            m_owner = owner;
            Connect();
        } else {
            Disconnect();
        }
        return S_OK;
    }, S_FALSE);
}

HRESULT CVsExpOrig::InitVsExpByNumber(int32_t flag, int64_t owner) noexcept
{
    return InitVsExp(flag, reinterpret_cast<HWND>(static_cast<intptr_t>(owner)));
}

}  // namespace ulvane
