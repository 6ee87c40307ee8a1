/*
 * Implements fakes that a document can create, save, load, undo and send scripts to, while what
 * happens to them is written to one shared log of text lines. RegisterFakes puts the form and
 * outer-objects classes in the process's COM class table, so code under test reaches them by class
 * ID; form types, items and contexts come from the Make functions instead. A form takes its name
 * from its form type in Init, and Save and Load carry identity, name, master names and an optional
 * line tree through a storage. SaveUndo and LoadUndo do the same for identity and name through
 * undo records.
 */
#include "DocFakes.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cstring>
#include <map>
#include <mutex>

namespace doc::test {

// One log for the whole process, in call order across all fakes. Nothing here empties it, so a
// test that compares the whole log must clear it first.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

namespace {

// Records which object each script ran with.
class CFakeOuterObjects : public kv::ComImpl<CFakeOuterObjects, IOuterObjects> {
public:
    HRESULT Item(VARIANT, IDispatch**) noexcept override { return E_NOTIMPL; }
    // The comma form stores the result and then returns S_OK; the short getters and setters below
    // use it too.
    HRESULT get_Count(int* count) noexcept override { return *count = m_Count, S_OK; }
    HRESULT Add(LPCOLESTR name, IDispatch* object) noexcept override
    {
        // The suffix shows whether an object came with the name: Add of "Plan" with a null object
        // logs "add Plan null".
        Log().push_back("add " + kv::ToUtf8(name) + (object ? "" : " null"));
        ++m_Count;
        return S_OK;
    }
    HRESULT Remove(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // Only the count goes back to zero; the logged lines stay.
    HRESULT Clear() noexcept override { return m_Count = 0, S_OK; }

protected:
    ~CFakeOuterObjects() override = default;

private:
    int m_Count = 0;
};

// Answers just the type ID, name and class ID; the other queries return E_NOTIMPL and leave their
// out parameters alone.
class CFormTypeFake : public kv::ComImpl<CFormTypeFake, IFormTypeInfo> {
public:
    explicit CFormTypeFake(std::u16string name) : m_Name(std::move(name)) {}
    // Each fake type reports the null GUID, so types can be told apart by name but not by ID.
    HRESULT GetTypeID(GUID* id) noexcept override { return *id = GUID_NULL, S_OK; }
    HRESULT GetCategoryID(GUID*) noexcept override { return E_NOTIMPL; }
    // Detach hands the string over, and the caller must free it.
    HRESULT GetTypeName(BSTR* name) noexcept override { return *name = kv::Bstr(m_Name).Detach(), S_OK; }
    HRESULT GetDescription(BSTR*) noexcept override { return E_NOTIMPL; }
    // Leads whoever creates a form from this type to CFakeForm, provided RegisterFakes has run.
    HRESULT GetCLSID(CLSID* clsid) noexcept override { return *clsid = CLSID_TestForm, S_OK; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterTypeIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetInitialMasterTypeIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetScriptCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetScriptInfoByIndex(int, IScriptInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetScriptInfoByName(LPCOLESTR, IScriptInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetModuleCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetModuleInfoByIndex(int, IExtModuleInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropPageCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropPageInfoByIndex(int, IPropertyPageInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyInfoByName(LPCOLESTR, IPropertyInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyInfo(GUID, IPropertyInfo**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFormTypeFake() override = default;

private:
    std::u16string m_Name;
};

// Keeps only the kind and the form ID. The other setters accept a value and drop it, and their
// getters return E_NOTIMPL, so nothing set through them can be read back.
class CFakeItem : public kv::ComImpl<CFakeItem, IEventItem> {
public:
    CFakeItem(int kind, GUID form) : m_Kind(kind), m_Form(form) {}
    HRESULT Clear() noexcept override { return S_OK; }
    HRESULT SetKind(int kind) noexcept override { return m_Kind = kind, S_OK; }
    HRESULT GetKind(int* kind) noexcept override { return *kind = m_Kind, S_OK; }
    HRESULT SetFormID(GUID id) noexcept override { return m_Form = id, S_OK; }
    HRESULT GetFormID(GUID* id) noexcept override { return *id = m_Form, S_OK; }
    HRESULT SetMasterID(GUID) noexcept override { return S_OK; }
    HRESULT GetMasterID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetPropertyID(GUID) noexcept override { return S_OK; }
    HRESULT GetPropertyID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetObjectID(GUID) noexcept override { return S_OK; }
    HRESULT GetObjectID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetText(LPOLESTR) noexcept override { return S_OK; }
    HRESULT GetText(LPOLESTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetName(LPCOLESTR) noexcept override { return S_OK; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetParam1(int) noexcept override { return S_OK; }
    HRESULT GetParam1(int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetParam2(int) noexcept override { return S_OK; }
    HRESULT GetParam2(int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetCode(int) noexcept override { return S_OK; }
    HRESULT GetCode(int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetLineObject(IUnknown*) noexcept override { return S_OK; }
    HRESULT GetLineObject(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT SetChangeDetails(IUnknown*) noexcept override { return S_OK; }
    HRESULT GetChangeDetails(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT GetTextSize(ULONG*) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeItem() override = default;

private:
    int m_Kind;
    GUID m_Form;
};

// Hands its items out one by one from a cursor that Reset puts back to the start. GetCount gives
// the total, not what is left.
class CFakeContext : public kv::ComImpl<CFakeContext, IChangeContext> {
public:
    explicit CFakeContext(std::vector<kv::ComPtr<IEventItem>> items) : m_Items(std::move(items)) {}
    HRESULT Next(IEventItem** item) noexcept override
    {
        // S_FALSE marks the end and leaves *item untouched, so callers must test for S_OK rather
        // than for mere success.
        if (m_Pos >= m_Items.size())
            return S_FALSE;
        // CopyTo gives the caller a reference of its own while the vector keeps its own, which
        // lets the same items be handed out again after Reset.
        return m_Items[m_Pos++].CopyTo(item);
    }
    HRESULT Reset() noexcept override { return m_Pos = 0, S_OK; }
    HRESULT GetStamp(int* stamp) noexcept override { return *stamp = 1, S_OK; }
    HRESULT GetCount(int* count) noexcept override { return *count = int(m_Items.size()), S_OK; }

protected:
    ~CFakeContext() override = default;

private:
    std::vector<kv::ComPtr<IEventItem>> m_Items;
    size_t m_Pos = 0;
};

}  // namespace

// May be called from every SetUp: the once flag lets the registration run a single time per
// process.
void RegisterFakes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DWORD cookie = 0;
        kv::ComPtr<IClassFactory> f;
        kv::ClassObjectOf<CFakeForm>(IID_IClassFactory, f.PutVoid());
        // REGCLS_MULTIPLEUSE lets one registered factory serve any number of creations, which a
        // plan with several forms needs.
        CoRegisterClassObject(CLSID_TestForm, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        kv::ComPtr<IClassFactory> o;
        kv::ClassObjectOf<CFakeOuterObjects>(IID_IClassFactory, o.PutVoid());
        CoRegisterClassObject(CLSID_OuterObjects, o, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    });
}

// Logs "master", the master's name and the script's name; the outer objects are ignored.
HRESULT CFakeMaster::ExecuteScript(LPCOLESTR name, IOuterObjects*) noexcept
{
    Log().push_back("master " + m_Name + " " + kv::ToUtf8(name));
    return S_OK;
}

std::string CFakeForm::Name() const
{
    return kv::ToUtf8(m_Name);
}

// Adds to both lists together, because Save reads the names from m_MasterNames and the ID queries
// go through m_Masters.
void CFakeForm::AddMaster(const std::string& name)
{
    m_MasterNames.push_back(name);
    m_Masters.push_back(Make<CFakeMaster>(name));
}

HRESULT CFakeForm::GetName(BSTR* name) noexcept
{
    *name = kv::Bstr(m_Name).Detach();
    return S_OK;
}

// A null name is taken as an empty one.
HRESULT CFakeForm::SetName(LPCOLESTR name) noexcept
{
    m_Name = name ? name : u"";
    return S_OK;
}

// The form is named after its type: a type made with the name "Plan" gives a form called "Plan"
// until SetName changes it. The flags are ignored.
HRESULT CFakeForm::Init(IFormTypeInfo* info, int) noexcept
{
    kv::Bstr name;
    info->GetTypeName(&name);
    m_Name = name.Str();
    return S_OK;
}

HRESULT CFakeForm::SetSite(IUnknown* site, ULONG cookie) noexcept
{
    // Holds a reference to the site until another SetSite, which may pass null, or until the form
    // dies.
    m_Site = site;
    m_Cookie = cookie;
    return S_OK;
}

HRESULT CFakeForm::Recalc(IUnknown*) noexcept
{
    Log().push_back("recalc " + Name());
    return S_OK;
}

HRESULT CFakeForm::ExecuteScript(LPCOLESTR name, IOuterObjects*) noexcept
{
    Log().push_back("form " + Name() + " " + kv::ToUtf8(name));
    return S_OK;
}

// The array comes from CoTaskMemAlloc, and the caller must release it with CoTaskMemFree.
HRESULT CFakeForm::GetMasterIDs(CAUUID* ids) noexcept
{
    ids->cElems = ULONG(m_Masters.size());
    // One spare element keeps the request above zero bytes for a form without masters; cElems
    // counts only the real ones.
    ids->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (m_Masters.size() + 1)));
    for (size_t i = 0; i < m_Masters.size(); ++i)
        m_Masters[i]->GetID(&ids->pElems[i]);
    return S_OK;
}

HRESULT CFakeForm::GetMaster(GUID id, IMaster** master) noexcept
{
    for (auto& m : m_Masters) {
        GUID mid{};
        m->GetID(&mid);
        if (mid == id)
            return m.CopyTo(master);
    }
    // No master has this ID; *master is left as it was.
    return E_INVALIDARG;
}

// Stream "FakeForm" holds the 16-byte ID, a 4-byte length and UTF-8 text made of the name and
// master names joined by "|". A form "Plan" with masters "A" and "B" writes "Plan|A|B", 8 bytes of
// text and 28 in all. The bar is the separator, so names must not contain it.
HRESULT CFakeForm::Save(IStorage* stg, BOOL) noexcept
{
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->CreateStream(u"FakeForm", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &s);
    if (FAILED(hr))
        return hr;
    std::string text = Name();
    for (auto& m : m_MasterNames)
        text += "|" + m;
    uint32_t n = uint32_t(text.size());
    common::WriteExact(s.Get(), &m_ID, 16);
    common::WriteExact(s.Get(), &n, 4);
    if (FAILED(hr = common::WriteExact(s.Get(), text.data(), n)))
        return hr;
    // Without a line tree no "Lines" stream is made, and Load reads its absence as a form without
    // lines.
    if (!lines)
        return S_OK;
    kv::ComPtr<IStream> ls;
    if (FAILED(hr = stg->CreateStream(u"Lines", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &ls)))
        return hr;
    return lines->Save(ls, nullptr);
}

HRESULT CFakeForm::Load(IStorage* stg) noexcept
{
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->OpenStream(u"FakeForm", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    if (FAILED(hr))
        return hr;
    uint32_t n = 0;
    // The length is checked before the string is allocated, so a damaged stream cannot ask for
    // more than 10000 bytes.
    if (FAILED(common::ReadExact(s.Get(), &m_ID, 16)) || FAILED(common::ReadExact(s.Get(), &n, 4)) || n > 10000)
        return E_FAIL;
    std::string text(n, '\0');
    if (FAILED(common::ReadExact(s.Get(), text.data(), n)))
        return E_FAIL;
    size_t bar = text.find('|');
    // With no bar in the text, bar is npos and substr takes the whole text as the name.
    m_Name = kv::FromUtf8(text.substr(0, bar));
    while (bar != std::string::npos) {
        size_t next = text.find('|', bar + 1);
        // For "Plan|A|B" the first bar is at 4 and the next at 6, so 6 - 4 - 1 = 1 character gives
        // "A"; then next is npos and the rest gives "B". Master IDs are not stored, so the masters
        // get new ones.
        AddMaster(text.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
        bar = next;
    }
    kv::ComPtr<IStream> ls;
    if (FAILED(stg->OpenStream(u"Lines", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &ls)))
        return S_OK;
    if (FAILED(hr = CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, lines.PutVoid())))
        return hr;
    return lines->Load(ls, nullptr);
}

// The ID is asked for once, on the first call with a buffer, and kept so that later records belong
// to the same object. With no buffer and no ID yet, the caller gets 0.
HRESULT CFakeForm::GetUndoID(IUndoBuffer* buffer, int* id) noexcept
{
    if (!m_UndoID && buffer)
        buffer->NewObjectID(&m_UndoID);
    *id = m_UndoID;
    return S_OK;
}

HRESULT CFakeForm::SaveUndo(IUndoBuffer* buffer, int) noexcept
{
    int id = 0;
    GetUndoID(buffer, &id);
    // Opens the record under the form's ID; the GUID and the name that follow must be written in
    // the order LoadUndo reads them.
    buffer->BeginObject(id);
    buffer->Write(&m_ID, 16);
    return buffer->WriteString(m_Name.c_str());
}

HRESULT CFakeForm::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    // Without UNDO_LOAD_ALWAYS, a storage that has no record of this form leaves it unchanged and
    // counts as success. With the flag the record is opened at once, and its absence is an error.
    if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(m_UndoID) != S_OK)
        return S_OK;
    kv::ComPtr<IUndoBuffer> rec;
    HRESULT hr = storage->OpenObject(m_UndoID, &rec);
    if (FAILED(hr))
        return hr;
    LPWSTR name = nullptr;
    rec->Read(&m_ID, 16);
    rec->ReadString(&name);
    m_Name = name ? name : u"";
    // Only a restore that really read a record is logged; " recreated" marks one made with
    // UNDO_LOAD_ALWAYS.
    Log().push_back("undo " + Name() + ((flags & UNDO_LOAD_ALWAYS) ? " recreated" : ""));
    return S_OK;
}

kv::ComPtr<IFormTypeInfo> MakeFormType(const std::u16string& name)
{
    kv::ComPtr<IFormTypeInfo> info;
    kv::CreateInstance<CFormTypeFake>(IFormTypeInfo::iid, info.PutVoid(), name);
    return info;
}

kv::ComPtr<IEventItem> MakeItem(int kind, const GUID& form)
{
    kv::ComPtr<IEventItem> item;
    kv::CreateInstance<CFakeItem>(IEventItem::iid, item.PutVoid(), kind, form);
    return item;
}

kv::ComPtr<IChangeContext> MakeContext(std::vector<kv::ComPtr<IEventItem>> items)
{
    kv::ComPtr<IChangeContext> ctx;
    kv::CreateInstance<CFakeContext>(IChangeContext::iid, ctx.PutVoid(), std::move(items));
    return ctx;
}

}  // namespace doc::test
