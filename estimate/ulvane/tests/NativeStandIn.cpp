// The stand-in of Vessora's database component.
#include "NativeStandIn.h"

#include "NativeDatabase.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/windows.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace ulvane::test {

// One row of the fixture, with texts and numbers kept by field number. A text can be present,
// empty or explicitly null. Only a rate gets resources, which it owns, so they go when the rate
// goes.
struct StandIn::Record {
    std::map<int, std::optional<std::u16string>> texts;
    std::map<int, double> numbers;
    int kind = 0;
    // This is what IsFirstKindMaterial answers; it stays 1 unless the fixture line has a first=
    // token.
    int firstKind = 1;
    std::vector<std::unique_ptr<Record>> resources;
};

// Everything a fixture describes. Reset replaces it as a whole, which ends the life of every
// Record in it. Slot 0 of current is the material and slot 1 the machine, matching the kind passed
// to Current.
struct StandIn::Content {
    std::vector<std::unique_ptr<Record>> rates;
    std::unique_ptr<Record> current[2];
};

namespace {

// The record faces the tests give IIDs to, so that the objects answer them.
struct IStandInRate : INativeRateRecord {
    KV_INTERFACE_ID(IUnknown, "5A0D1C2E-7F1B-4C52-9B0E-3C6A51D2E701");
};
struct IStandInResource : INativeResourceRecord {
    KV_INTERFACE_ID(IUnknown, "5A0D1C2E-7F1B-4C52-9B0E-3C6A51D2E702");
};
struct IStandInBase : INativeRecord {
    KV_INTERFACE_ID(IUnknown, "5A0D1C2E-7F1B-4C52-9B0E-3C6A51D2E703");
};

// Reads the rest of a fixture line as key=value tokens. For example, "t5=null n3=2.5 first=0"
// stores a null text 5, the number 2.5 in field 3 and a firstKind of 0. Tokens are split at white
// space, so a value cannot contain a space. Keys of another form are passed over.
void ParseFields(std::istringstream& in, StandIn::Record& record)
{
    std::string token;
    while (in >> token) {
        // The split is at the first equals sign, so later ones belong to the value. A token
        // without one is ignored.
        const size_t equals = token.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = token.substr(0, equals), value = token.substr(equals + 1);
        if (key == "first")
            record.firstKind = std::atoi(value.c_str());
        else if (key[0] == 't')
            record.texts[std::atoi(key.c_str() + 1)] =
                value == "null" ? std::nullopt : std::optional<std::u16string>(kv::FromUtf8(value));
        else if (key[0] == 'n')
            record.numbers[std::atoi(key.c_str() + 1)] = std::strtod(value.c_str(), nullptr);
    }
}

// The record behaviour shared by rates and resources; Face selects the interface that the object
// answers. The object reads its Record directly and keeps no copy of the fields.
template <class Face>
class CRecordObject : public kv::ComImpl<CRecordObject<Face>, Face> {
public:
    explicit CRecordObject(const StandIn::Record* record) : m_record(record) {}
    HRESULT Slot3() noexcept override { return E_NOTIMPL; }
    double GetNumber(int32_t field) noexcept override
    {
        // A field missing from the fixture reads as 0, so a caller cannot tell it from a stored
        // zero.
        auto it = m_record->numbers.find(field);
        return it == m_record->numbers.end() ? 0.0 : it->second;
    }
    HRESULT Slot5() noexcept override { return E_NOTIMPL; }
    HRESULT GetText(int32_t field, BSTR* text) noexcept override
    {
        *text = nullptr;
        // A missing field and one written as null both give S_OK with a null BSTR. An empty value
        // such as "t5=" gives an allocated BSTR of length 0 instead. The caller frees the string.
        auto it = m_record->texts.find(field);
        if (it != m_record->texts.end() && it->second)
            *text = SysAllocStringLen(it->second->data(), UINT(it->second->size()));
        return S_OK;
    }
    HRESULT Slot7() noexcept override { return E_NOTIMPL; }
    HRESULT Slot8() noexcept override { return E_NOTIMPL; }
    HRESULT Slot9() noexcept override { return E_NOTIMPL; }

protected:
    ~CRecordObject() override = default;
    // Borrowed from the StandIn's content, so the object must not be read after the next Reset.
    const StandIn::Record* m_record;
};

// Enumerates a list fixed at construction. It holds references to the items, so they live at least
// as long as the enumerator.
class CEnumObject : public kv::ComImpl<CEnumObject, IEnumUnknown> {
public:
    explicit CEnumObject(std::vector<kv::ComPtr<IUnknown>> items) : m_items(std::move(items)) {}
    HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) noexcept override
    {
        ULONG n = 0;
        // The position carries over between calls. With three items, Next(2) gives two and S_OK,
        // and a second Next(2) gives the remaining one and S_FALSE.
        for (; n < count && m_at < m_items.size(); ++n, ++m_at)
            m_items[m_at].CopyTo(&items[n]);
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT Reset() noexcept override
    {
        // The position goes back to the start even when the "reset" step is set to fail; only the
        // answer changes.
        m_at = 0;
        return StandIn::The().Fails("reset") ? E_FAIL : S_OK;
    }
    HRESULT Clone(IEnumUnknown**) noexcept override { return E_NOTIMPL; }

protected:
    ~CEnumObject() override = default;

private:
    std::vector<kv::ComPtr<IUnknown>> m_items;
    size_t m_at = 0;
};

// Creates an object and returns it as IUnknown, the common form for the lists and out pointers
// here. A failed creation gives an empty pointer.
template <class T, class... Args>
kv::ComPtr<IUnknown> Make(Args... args)
{
    T* made = nullptr;
    kv::CreateObject(&made, args...);
    kv::ComPtr<IUnknown> held;
    // GetUnknown is called on the object itself, so a null one has to be kept away from it.
    if (made)
        held.Attach(made->GetUnknown());
    return held;
}

class CResourceObject : public CRecordObject<IStandInResource> {
public:
    using CRecordObject::CRecordObject;
    int32_t GetKind() noexcept override { return m_record->kind; }
    HRESULT Slot11() noexcept override { return E_NOTIMPL; }
    HRESULT Slot12() noexcept override { return E_NOTIMPL; }
    int32_t IsFirstKindMaterial() noexcept override { return m_record->firstKind; }

protected:
    ~CResourceObject() override = default;
};

class CRateObject : public CRecordObject<IStandInRate> {
public:
    using CRecordObject::CRecordObject;
    HRESULT EnumResources(IEnumUnknown** items, int32_t kind, int32_t) noexcept override
    {
        *items = nullptr;
        // The step name carries the kind, so a test can make one enumeration fail, such as
        // "enumres0", and leave the others working.
        if (StandIn::The().Fails("enumres" + std::to_string(kind)))
            return E_FAIL;
        std::vector<kv::ComPtr<IUnknown>> list;
        // A request for kind 0 also brings in kind 3. With resources of kinds 0, 1 and 3, asking
        // for 0 lists two of them, while asking for 3 or 1 lists one.
        for (const auto& resource : m_record->resources)
            if (resource->kind == kind || (kind == 0 && resource->kind == 3))
                list.push_back(Make<CResourceObject>(resource.get()));
        return Make<CEnumObject>(list).As<IEnumUnknown>().CopyTo(items);
    }

protected:
    ~CRateObject() override = default;
};

// One object answers both as a record, whose texts all read as the base's title, and as the rate
// base that finds and lists rates.
class CRateBaseObject : public kv::ComImpl<CRateBaseObject, IStandInBase, INativeRateBase> {
public:
    HRESULT Slot3() noexcept override { return E_NOTIMPL; }
    double GetNumber(int32_t) noexcept override { return 0; }
    HRESULT Slot5() noexcept override { return E_NOTIMPL; }
    HRESULT GetText(int32_t, BSTR* text) noexcept override
    {
        *text = SysAllocString(u"База расценок");
        return S_OK;
    }
    HRESULT Slot7() noexcept override { return E_NOTIMPL; }
    HRESULT Slot8() noexcept override { return E_NOTIMPL; }
    HRESULT Slot9() noexcept override { return E_NOTIMPL; }
    HRESULT FindRate(const char* code, IUnknown** record) noexcept override
    {
        *record = nullptr;
        StandIn& s = StandIn::The();
        // The call is logged before the search, so a code that is not found leaves its trace too.
        s.calls.push_back(std::string("find ") + code);
        for (StandIn::Record* rate : s.Rates()) {
            // Indexing the map adds a null entry when the rate has no code, which is why the rates
            // come as non-const records.
            const auto& text = rate->texts[RF_CODE];
            // The code arrives in the system's ANSI code page, so the stored UTF-16 text is
            // converted before comparing. The buffer starts at two bytes per unit, eight for a
            // four-letter code, and is then cut to the number of bytes written.
            std::string ansi(text ? text->size() * 2 : 0, '\0');
            if (text)
                ansi.resize(size_t(WideCharToMultiByte(CP_ACP, 0, text->data(), int(text->size()), ansi.data(),
                                                       int(ansi.size()), nullptr, nullptr)));
            // The match is exact, letter case included. If two rates share a code, the earlier one
            // in the fixture wins.
            if (ansi == code)
                return Make<CRateObject>(rate).CopyTo(record);
        }
        return 0x80040201;  // the base's own "not found"
    }
    HRESULT EnumRates(IEnumUnknown** rates) noexcept override
    {
        *rates = nullptr;
        StandIn& s = StandIn::The();
        s.calls.push_back("rates");
        if (s.Fails("enumrates"))
            return E_FAIL;
        // Each call wraps the records in new objects, so two enumerations share the data but not
        // the COM identities.
        std::vector<kv::ComPtr<IUnknown>> list;
        for (StandIn::Record* rate : s.Rates())
            list.push_back(Make<CRateObject>(rate));
        return Make<CEnumObject>(list).As<IEnumUnknown>().CopyTo(rates);
    }

protected:
    ~CRateBaseObject() override = default;
};

class CPriceBaseObject : public kv::ComImpl<CPriceBaseObject, INativePriceBase> {
public:
    HRESULT Slot3() noexcept override { return E_NOTIMPL; }
    HRESULT Slot4() noexcept override { return E_NOTIMPL; }
    HRESULT Slot5() noexcept override { return E_NOTIMPL; }
    HRESULT Slot6() noexcept override { return E_NOTIMPL; }
    HRESULT Slot7() noexcept override { return E_NOTIMPL; }
    HRESULT Slot8() noexcept override { return E_NOTIMPL; }
    HRESULT Slot9() noexcept override { return E_NOTIMPL; }
    HRESULT Slot10() noexcept override { return E_NOTIMPL; }
    HRESULT Slot11() noexcept override { return E_NOTIMPL; }
    HRESULT Slot12() noexcept override { return E_NOTIMPL; }
    HRESULT CurrentRecord(int32_t kind, IUnknown** record, const char*, const char*) noexcept override
    {
        *record = nullptr;
        StandIn& s = StandIn::The();
        s.calls.push_back("current " + std::to_string(kind));
        // Without a current record of this kind the answer is S_FALSE and a null pointer. S_FALSE
        // passes SUCCEEDED, so the caller has to look at the pointer or the exact code.
        if (StandIn::Record* current = s.Current(kind))
            return Make<CResourceObject>(current).CopyTo(record);
        return S_FALSE;
    }

protected:
    ~CPriceBaseObject() override = default;
};

class CDatabaseObject : public kv::ComImpl<CDatabaseObject, INativeDatabase> {
public:
    HRESULT Open(HWND, int32_t) noexcept override
    {
        StandIn::The().calls.push_back("open");
        // The failure value 1 equals S_FALSE and would pass SUCCEEDED; a caller notices it only by
        // comparing the result with 0.
        return StandIn::The().Fails("open") ? 1 : 0;
    }
    HRESULT Attach(int32_t, int32_t, IUnknown* link) noexcept override
    {
        // The two log texts let a test see whether a link object was really handed over.
        StandIn::The().calls.push_back(link ? "attach" : "attach nothing");
        return S_OK;
    }
    HRESULT Slot5() noexcept override { return E_NOTIMPL; }
    HRESULT Slot6() noexcept override { return E_NOTIMPL; }
    HRESULT Close() noexcept override
    {
        StandIn::The().calls.push_back("close");
        return S_OK;
    }
    HRESULT ShowWindow(int32_t mode, int32_t, int32_t) noexcept override
    {
        StandIn& s = StandIn::The();
        s.calls.push_back("show " + std::to_string(mode));
        // A real visible window exists while the hook runs, so a test can find it by class and act
        // as if the database were on screen. The call returns only after the hook has finished and
        // the window is gone.
        HWND window = CreateWindowExW(0, NativeWindowClass(), u"СНБ", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                      nullptr, nullptr, nullptr, nullptr);
        if (s.whileShowing)
            s.whileShowing();
        if (window)
            DestroyWindow(window);
        return S_OK;
    }
    HRESULT Slot9() noexcept override { return E_NOTIMPL; }
    HRESULT Slot10() noexcept override { return E_NOTIMPL; }
    HRESULT Slot11() noexcept override { return E_NOTIMPL; }
    HRESULT GetBase(int32_t which, IUnknown** base) noexcept override
    {
        *base = nullptr;
        StandIn& s = StandIn::The();
        s.calls.push_back("base " + std::to_string(which));
        // A failing base is reported as S_OK with a null pointer, so here the caller must check
        // the pointer and not just the HRESULT.
        if (s.Fails("base" + std::to_string(which)))
            return S_OK;
        // Any number other than NB_RATES yields the price base.
        return (which == NB_RATES ? Make<CRateBaseObject>() : Make<CPriceBaseObject>()).CopyTo(base);
    }

protected:
    ~CDatabaseObject() override = default;

private:
    // The class of the native database's window; a class already there stays.
    static const char16_t* NativeWindowClass() noexcept
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TfShowVs";
        RegisterClassW(&wc);
        return u"TfShowVs";
    }
};

// Carries no behaviour, as Attach above only checks whether it was given a link.
class CLinkObject : public kv::ComImpl<CLinkObject, INativeDatabaseLink> {
protected:
    ~CLinkObject() override = default;
};

// A class factory that can be told to fail. The step is looked up at each CreateInstance, so a
// test may change the outcome after Install.
template <class T>
class CStandInFactory : public kv::ComImpl<CStandInFactory<T>, IClassFactory> {
public:
    explicit CStandInFactory(const char* step) : m_step(step) {}
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) noexcept override
    {
        *ppv = nullptr;
        if (StandIn::The().Fails(m_step))
            return E_FAIL;
        return kv::CreateInstance<T>(riid, ppv);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

protected:
    ~CStandInFactory() override = default;

private:
    // The pointer is kept without copying the text, so the string must outlive the factory;
    // Install passes literals, which do.
    const char* m_step;
};

}  // namespace

// The single instance through which the COM objects above reach the fixture, the call log and the
// failing steps. It is made at the first call.
StandIn& StandIn::The()
{
    static StandIn the;
    return the;
}

StandIn::StandIn() : m_content(new Content) {}
StandIn::~StandIn() { delete m_content; }

void StandIn::Install()
{
    // Registered cookies mean the factories are in place, so a second Install without a Remove
    // between changes nothing.
    if (!m_cookies.empty())
        return;
    const std::pair<const CLSID*, kv::ComPtr<IUnknown>> classes[] = {
        {&CLSID_NativeDatabase, Make<CStandInFactory<CDatabaseObject>>("create")},
        {&CLSID_NativeDatabaseLink, Make<CStandInFactory<CLinkObject>>("link")},
    };
    for (const auto& [clsid, factory] : classes) {
        DWORD cookie = 0;
        // COM must already be initialised on this thread. The registration keeps its own reference
        // to the factory, which therefore outlives the local array until Remove revokes it.
        CoRegisterClassObject(*clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        m_cookies.push_back(cookie);
    }
}

void StandIn::Remove()
{
    for (unsigned cookie : m_cookies)
        CoRevokeClassObject(cookie);
    // Emptying the list is what lets a later Install register the classes again.
    m_cookies.clear();
}

// Starts a test afresh: failing steps, log, hook and records all go. Objects made from the old
// records hold plain pointers into them, so they have to be released or left unused from here on.
// Each fixture line begins with rate, res, material or machine; the registered factories are not
// touched.
void StandIn::Reset(const std::string& fixture)
{
    failing.clear();
    calls.clear();
    whileShowing = nullptr;
    delete m_content;
    m_content = new Content;
    std::istringstream lines(fixture);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string what;
        // Blank lines carry no first word and are skipped.
        if (!(in >> what))
            continue;
        auto record = std::make_unique<Record>();
        // A res line has its kind right after the word, as in "res 3 t1=X". If the number is
        // missing, the kind becomes 0 and the stream stays failed, so no fields are read from that
        // line.
        if (what == "res") {
            in >> record->kind;
            ParseFields(in, *record);
            // A resource belongs to the latest rate line above it; one that comes before any rate
            // is dropped.
            if (!m_content->rates.empty())
                m_content->rates.back()->resources.push_back(std::move(record));
            continue;
        }
        ParseFields(in, *record);
        // A repeated material or machine line replaces the earlier one, while rates add up in
        // fixture order. Other first words are ignored.
        if (what == "rate")
            m_content->rates.push_back(std::move(record));
        else if (what == "material")
            m_content->current[0] = std::move(record);
        else if (what == "machine")
            m_content->current[1] = std::move(record);
    }
}

// The pointers are borrowed from the content and come in fixture order, the order in which
// FindRate searches.
std::vector<StandIn::Record*> StandIn::Rates() const
{
    std::vector<Record*> rates;
    for (const auto& rate : m_content->rates)
        rates.push_back(rate.get());
    return rates;
}

StandIn::Record* StandIn::Current(int kind) const
{
    // The range check guards the two-element array against other kinds. A kind whose line the
    // fixture lacks also gives null.
    return kind == 0 || kind == 1 ? m_content->current[kind].get() : nullptr;
}

}  // namespace ulvane::test
