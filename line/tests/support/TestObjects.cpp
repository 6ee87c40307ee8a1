/*
 * Supplies the objects a line talks to in tests and registers the classes that are created by
 * CLSID. The type information names CLSID_TestIntData as the class of its cells and gives initial
 * values as 4-byte streams, the same form CTestData loads and saves. RegisterTestClasses therefore
 * has to run before anything creates a cell's data or a line by CLSID. Changes to a data object
 * travel through put_Int and ForceRecalc to its site, while reports from a line end up as strings
 * in COwner::events. COwner finds type information in its own map, and CDataCache swaps GUIDs and
 * texts for indices.
 */
#include "TestObjects.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include "Line.h"
#include "common/testing/MemoryStreams.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>
#include <mutex>

namespace ostrel::test {

void RegisterTestClasses()
{
    // Later calls return without registering again, and a call made while the first is still
    // running waits for it.
    static std::once_flag once;
    std::call_once(once, [] {
        // A registry of this process's own, where the test data type is a data object.
        if (!std::getenv("KORVELT_REGISTRY")) {
            // The process id in the name keeps test processes running side by side apart. A file
            // left under the same id is removed first so no old entries are picked up, and a
            // registry named by the environment variable is neither replaced nor deleted.
            auto file = std::filesystem::temp_directory_path() / ("kvline-" + std::to_string(::getpid()) + ".reg");
            std::filesystem::remove(file);
            kv::RegistrySetFile(file.string());
            std::atexit([] {
                std::filesystem::remove(kv::RegistryFile());
                std::filesystem::remove(kv::RegistryFile() + ".lock");  // the registry's lock beside its file
            });
        }
        kv::RegisterClassImplCategory(CLSID_TestIntData, kv::MakeGuid("52292294-A146-4b03-8574-FECFDEE550EC"), false);
        DWORD cookie = 0;
        kv::ComPtr<IClassFactory> f;
        kv::ClassObjectOf<CTestData>(IID_IClassFactory, f.PutVoid());
        // Creation by CLSID within this process now reaches this factory, and REGCLS_MULTIPLEUSE
        // lets the one registration serve repeated creations. The class table holds its own
        // reference, so the factory outlives the local pointer.
        CoRegisterClassObject(CLSID_TestIntData, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        kv::ComPtr<IClassFactory> l;
        kv::ClassObjectOf<CLine>(IID_IClassFactory, l.PutVoid());
        CoRegisterClassObject(CLSID_QMLine, l, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    });
}

// ---------------------------------------------------------------------------
// CTestData

std::span<const kv::DispMember> CTestData::DispTable()
{
    // Getter and setter share dispatch id 1, which makes them one property, Int. The table is
    // static because the returned span only points at it.
    static const kv::DispMember t[] = {
        kv::DispGet<CTestData, &CTestData::get_Int>(1, u"Int"),
        kv::DispPut<CTestData, &CTestData::put_Int>(1, u"Int"),
    };
    return t;
}

HRESULT CTestData::get_Value(VARIANT* p) noexcept
{
    if (!p)
        return E_POINTER;
    // VariantInit does not free earlier contents, so the caller must pass a variant that owns
    // nothing.
    VariantInit(p);
    p->vt = VT_I4;
    p->lVal = m_Value;
    return S_OK;
}

HRESULT CTestData::put_Value(VARIANT v) noexcept
{
    // Converts into a temporary, so a value that can't become an integer leaves the object
    // untouched. A variant holding the text "12" arrives at put_Int as 12.
    kv::Variant tmp;
    HRESULT hr = VariantChangeType(&tmp, &v, 0, VT_I4);
    return FAILED(hr) ? hr : put_Int(tmp.lVal);
}

HRESULT CTestData::get_Int(int* p) noexcept
{
    if (!p)
        return E_POINTER;
    *p = m_Value;
    return S_OK;
}

HRESULT CTestData::put_Int(int v) noexcept
{
    if (v == m_Value)
        return S_OK;
    // Stored before the report, so a site that reads the value back during OnDataChange sees the
    // new one.
    m_Value = v;
    return ForceRecalc();
}

HRESULT CTestData::get_Double(double* p) noexcept
{
    if (!p)
        return E_POINTER;
    *p = m_Value;
    return S_OK;
}

// Gives the value as decimal text, such as "-7". Detach hands the string over, and the caller must
// free it.
HRESULT CTestData::get_String(BSTR* p) noexcept
{
    if (!p)
        return E_POINTER;
    *p = kv::Bstr(kv::FromUtf8(std::to_string(m_Value))).Detach();
    return S_OK;
}

HRESULT CTestData::get_type(int* p) noexcept
{
    if (!p)
        return E_POINTER;
    *p = 1;
    return S_OK;
}

// Asks the other object through get_Int, so it need not be a CTestData. On failure the result is
// left unwritten.
HRESULT CTestData::IsEqual(_IData* other, VARIANT_BOOL* result) noexcept
{
    int v = 0;
    if (!other || !result || FAILED(other->get_Int(&v)))
        return E_INVALIDARG;
    *result = v == m_Value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Goes through the target's own put_Int, so the target decides whether its site hears of a change.
HRESULT CTestData::CopyTo(_IData* target) noexcept
{
    return target ? target->put_Int(m_Value) : E_INVALIDARG;
}

HRESULT CTestData::Clone(_IData** clone) noexcept
{
    if (!clone)
        return E_POINTER;
    // Only the value is copied. The clone starts with no site, cookie or undo id, so its changes
    // are reported to nobody until SetSite is called on it.
    auto copy = Make<CTestData>();
    copy->m_Value = m_Value;
    *clone = copy.Detach();
    return S_OK;
}

// Reports even if the value is unchanged; the equality test is in put_Int. Without a site it does
// nothing and still succeeds.
HRESULT CTestData::ForceRecalc() noexcept
{
    if (m_Site)
        m_Site->OnDataChange(m_Cookie, this);
    return S_OK;
}

HRESULT CTestData::SetSite(IDataSite* site, ULONG cookie) noexcept
{
    // The cookie goes back to the site with each report, letting it tell its data objects apart. A
    // null site ends the reports.
    m_Site = site;
    m_Cookie = cookie;
    return S_OK;
}

HRESULT CTestData::GetClassID(GUID* clsid) noexcept
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID_TestIntData;
    return S_OK;
}

HRESULT CTestData::Load(IStream* s) noexcept
{
    ULONG read = 0;
    int32_t v = 0;
    HRESULT hr = s->Read(&v, 4, &read);
    // S_FALSE also counts as success in COM, so the test is for S_OK exactly: a short read
    // reported that way keeps the old value. The site is not told of a loaded value.
    if (hr == S_OK)
        m_Value = v;
    return hr;
}

HRESULT CTestData::Save(IStream* s) noexcept
{
    int32_t v = m_Value;
    return s->Write(&v, 4, nullptr);
}

HRESULT CTestData::GetUndoID(IUndoBuffer* buffer, int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    // Zero means no id yet. The first call with a buffer obtains one and later calls return the
    // same, so records of this object stay under one id. Without a buffer, an object that has no
    // id answers 0.
    if (!m_UndoID && buffer)
        buffer->NewObjectID(&m_UndoID);
    *id = m_UndoID;
    return S_OK;
}

HRESULT CTestData::SetUndoID(int id) noexcept
{
    m_UndoID = id;
    return S_OK;
}

HRESULT CTestData::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    int id = 0;
    // The id must exist before BeginObject, since the record is opened under it. The record is
    // just the 4 bytes of the value, which LoadUndo reads back.
    GetUndoID(buffer, &id);
    buffer->BeginObject(id);
    return buffer->Write(&m_Value, 4);
}

HRESULT CTestData::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    // An object without a record is left as it is and counts as success. UNDO_LOAD_ALWAYS skips
    // this check, so a failing OpenObject is then returned to the caller.
    if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(m_UndoID) != S_OK)
        return S_OK;
    kv::ComPtr<IUndoBuffer> record;
    HRESULT hr = storage->OpenObject(m_UndoID, &record);
    return FAILED(hr) ? hr : record->Read(&m_Value, 4);
}

// ---------------------------------------------------------------------------
// Type information

namespace {

// Describes one cell from its own copy of a CellDef, so the definition it came from may change or
// go away.
class CCellInfoFake : public kv::ComImpl<CCellInfoFake, ICellInfo> {
public:
    explicit CCellInfoFake(CellDef s) : m_S(std::move(s)) {}
    // The comma operator stores the answer and then yields S_OK; the other one-line getters use
    // the same form.
    HRESULT GetID(int* id) noexcept override { return *id = m_S.id, S_OK; }
    HRESULT GetLineTypeID(GUID* id) noexcept override { return *id = GUID_NULL, S_OK; }
    HRESULT GetName(BSTR* name) noexcept override { return *name = kv::Bstr(m_S.name).Detach(), S_OK; }
    HRESULT GetDescription(BSTR* text) noexcept override { return *text = nullptr, S_OK; }
    HRESULT GetDataTypeCLSID(CLSID* clsid) noexcept override { return *clsid = CLSID_TestIntData, S_OK; }
    // Writes the value as 4 bytes in the machine's own order, matching CTestData::Load. A cell
    // without an initial value gives E_FAIL and a null stream.
    HRESULT GetInitValue(IStream** stream) noexcept override
    {
        *stream = nullptr;
        if (!m_S.hasInitValue)
            return E_FAIL;
        int32_t v = m_S.initValue;
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        *stream = StreamOf(bytes).Detach();
        return S_OK;
    }
    HRESULT GetFlags(int* flags) noexcept override { return *flags = m_S.flags, S_OK; }

protected:
    ~CCellInfoFake() override = default;

private:
    CellDef m_S;
};

// One class serves scripts, modules and property pages, as each needs at most two strings: the
// first answers GetName, the second both GetText and GetProgID.
class CTextInfo : public kv::ComImpl<CTextInfo, IScriptInfo, IExtModuleInfo, IPropertyPageInfo> {
public:
    CTextInfo(std::u16string a, std::u16string b) : m_A(std::move(a)), m_B(std::move(b)) {}
    HRESULT GetName(BSTR* s) noexcept override { return *s = kv::Bstr(m_A).Detach(), S_OK; }
    HRESULT GetText(BSTR* s) noexcept override { return *s = kv::Bstr(m_B).Detach(), S_OK; }
    HRESULT GetProgID(BSTR* s) noexcept override { return *s = kv::Bstr(m_B).Detach(), S_OK; }
    HRESULT GetFlags(int* f) noexcept override { return *f = 0, S_OK; }

protected:
    ~CTextInfo() override = default;

private:
    std::u16string m_A, m_B;
};

// Answers from its own copy of a TypeDef. Cells are reached by id, through GetCellIDs and then
// GetCellInfo; the lookups by index or name are not implemented.
class CLineTypeInfoFake : public kv::ComImpl<CLineTypeInfoFake, ILineTypeInfo> {
public:
    explicit CLineTypeInfoFake(TypeDef s) : m_S(std::move(s)) {}
    HRESULT GetTypeID(GUID* id) noexcept override { return *id = m_S.typeID, S_OK; }
    HRESULT GetCategoryID(GUID* id) noexcept override { return *id = GUID_NULL, S_OK; }
    HRESULT GetTypeName(BSTR* name) noexcept override { return *name = kv::Bstr(m_S.name).Detach(), S_OK; }
    HRESULT GetDescription(BSTR* text) noexcept override { return *text = nullptr, S_OK; }
    HRESULT GetCLSID(CLSID* clsid) noexcept override { return *clsid = CLSID_QMLine, S_OK; }
    HRESULT GetFlags(int* flags) noexcept override { return *flags = m_S.flags, S_OK; }
    HRESULT GetCellCount(int* count) noexcept override { return *count = int(m_S.cells.size()), S_OK; }
    HRESULT GetCellInfoByIndex(int, ICellInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellInfoByName(LPCOLESTR, ICellInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellIDByName(LPCOLESTR, int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetCellIDs(CAL* ids) noexcept override
    {
        ids->cElems = ULONG(m_S.cells.size());
        // The caller frees this array with CoTaskMemFree. The spare element keeps the request
        // above zero bytes for a type without cells and is not counted: 3 cells allocate 4
        // elements and report 3.
        ids->pElems = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * (m_S.cells.size() + 1)));
        for (size_t i = 0; i < m_S.cells.size(); ++i)
            ids->pElems[i] = m_S.cells[i].id;
        return S_OK;
    }
    HRESULT GetCellInfo(int id, ICellInfo** info) noexcept override
    {
        // If two cells share an id, the first in the definition is used.
        for (const CellDef& c : m_S.cells)
            if (c.id == id)
                return kv::CreateInstance<CCellInfoFake>(ICellInfo::iid, reinterpret_cast<void**>(info), c);
        return E_INVALIDARG;
    }
    HRESULT GetScriptCount(int* count) noexcept override { return *count = int(m_S.scripts.size()), S_OK; }
    HRESULT GetScriptInfoByIndex(int i, IScriptInfo** info) noexcept override
    {
        return kv::CreateInstance<CTextInfo>(IScriptInfo::iid, reinterpret_cast<void**>(info),
                                             m_S.scripts[size_t(i)].first, m_S.scripts[size_t(i)].second);
    }
    HRESULT GetModuleCount(int* count) noexcept override { return *count = int(m_S.modules.size()), S_OK; }
    HRESULT GetModuleInfoByIndex(int i, IExtModuleInfo** info) noexcept override
    {
        return kv::CreateInstance<CTextInfo>(IExtModuleInfo::iid, reinterpret_cast<void**>(info), u"Module",
                                             m_S.modules[size_t(i)]);
    }
    HRESULT GetPropPageCount(int* count) noexcept override { return *count = int(m_S.pages.size()), S_OK; }
    HRESULT GetPropPageInfoByIndex(int i, IPropertyPageInfo** info) noexcept override
    {
        return kv::CreateInstance<CTextInfo>(IPropertyPageInfo::iid, reinterpret_cast<void**>(info), u"",
                                             m_S.pages[size_t(i)]);
    }

protected:
    ~CLineTypeInfoFake() override = default;

private:
    TypeDef m_S;
};

}  // namespace

kv::ComPtr<ILineTypeInfo> MakeTypeInfo(const TypeDef& def)
{
    kv::ComPtr<ILineTypeInfo> info;
    // The definition is copied into the object, so a temporary will do, and later edits to it have
    // no effect on the result.
    kv::CreateInstance<CLineTypeInfoFake>(ILineTypeInfo::iid, info.PutVoid(), def);
    return info;
}

// ---------------------------------------------------------------------------
// COwner

std::string COwner::Name(const GUID& g) const
{
    // Kept apart from "?", so an event text tells no line at all from a line the test has not
    // named.
    if (g == GUID_NULL)
        return "null";
    auto it = names.find(g);
    return it == names.end() ? "?" : it->second;
}

static GUID LineIdOf(IUnknown* unk)
{
    // A removal reports an object, not an id, so the id is asked of the line itself. A null
    // pointer or an object without ILine leaves the GUID zero, which Name prints as "null".
    kv::ComPtr<ILine> line;
    GUID id{};
    if (unk && unk->QueryInterface(IID_ILine, line.PutVoid()) == S_OK)
        line->GetID(&id);
    return id;
}

HRESULT COwner::OnCellDataChanged(ULONG cookie, GUID line, int cell) noexcept
{
    // Cookie 3, a line named "job" and cell 7 give "cell 3 job 7". The other reports leave the
    // cookie out of their text.
    events.push_back("cell " + std::to_string(cookie) + " " + Name(line) + " " + std::to_string(cell));
    return S_OK;
}

HRESULT COwner::OnSubLineAdded(ULONG cookie, GUID line, int flags) noexcept
{
    events.push_back("added " + Name(line) + " " + std::to_string(flags));
    return S_OK;
}

HRESULT COwner::OnSubLineRemoved(ULONG cookie, IUnknown* line, GUID host) noexcept
{
    events.push_back("removed " + Name(LineIdOf(line)) + " " + Name(host));
    return S_OK;
}

HRESULT COwner::OnSubLineMoved(ULONG cookie, GUID line, GUID oldPos, GUID newPos) noexcept
{
    // The old position comes before the new one, and a null GUID on either side prints as "null".
    events.push_back("moved " + Name(line) + " " + Name(oldPos) + " " + Name(newPos));
    return S_OK;
}

HRESULT COwner::OnLineLevelChanged(ULONG cookie, GUID line, GUID oldHost, GUID newHost) noexcept
{
    events.push_back("level " + Name(line) + " " + Name(oldHost) + " " + Name(newHost));
    return S_OK;
}

HRESULT COwner::GetLineTypeInfo(ULONG, GUID type, ILineTypeInfo** info) noexcept
{
    // The map is keyed by name, so an id needs a scan; if two types share an id, the first in name
    // order wins.
    for (auto& [name, t] : types) {
        GUID id{};
        t->GetTypeID(&id);
        if (id == type)
            return t.CopyTo(info);
    }
    return E_INVALIDARG;
}

HRESULT COwner::GetLineTypeInfoByName(ULONG, BSTR name, ILineTypeInfo** info) noexcept
{
    // A null BSTR means an empty string in COM, so it is looked up as an empty name.
    auto it = types.find(name ? std::u16string(name) : std::u16string());
    return it == types.end() ? E_INVALIDARG : it->second.CopyTo(info);
}

HRESULT COwner::GetLevel(ULONG, int* level) noexcept
{
    *level = 0;
    return S_OK;
}

// The owner names itself as host. The added reference belongs to the caller, who must release it.
HRESULT COwner::GetHost(ULONG, IUnknown** host) noexcept
{
    *host = GetUnknown();
    (*host)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------
// CDataCache

HRESULT CDataCache::GetGUID(int index, GUID* g) noexcept
{
    if (index < 0 || size_t(index) >= guids.size())
        return E_INVALIDARG;
    *g = guids[size_t(index)];
    return S_OK;
}

HRESULT CDataCache::SetGUID(GUID g, int* index) noexcept
{
    // Equal GUIDs share one index: with two held, setting the second again returns 1 and a new one
    // returns 2. Entries are only appended here, so indices already handed out keep their meaning.
    for (size_t i = 0; i < guids.size(); ++i)
        if (guids[i] == g)
            return *index = int(i), S_OK;
    guids.push_back(g);
    *index = int(guids.size() - 1);
    return S_OK;
}

HRESULT CDataCache::GetBSTR(int index, BSTR* s) noexcept
{
    if (index < 0 || size_t(index) >= texts.size())
        return E_INVALIDARG;
    *s = kv::Bstr(texts[size_t(index)]).Detach();
    return S_OK;
}

// Lends a pointer into the stored string instead of a copy, unlike GetBSTR, whose result the
// caller frees. Adding a text may move the strings, so the pointer must not be kept across
// SetBSTR. The length counts char16_t units without the terminator.
HRESULT CDataCache::TextAt(int index, const char16_t** text, ULONG* length) noexcept
{
    if (index < 0 || size_t(index) >= texts.size())
        return E_INVALIDARG;
    *text = texts[size_t(index)].data();
    *length = ULONG(texts[size_t(index)].size());
    return S_OK;
}

HRESULT CDataCache::SetBSTR(BSTR s, int* index) noexcept
{
    // Null and empty strings become the same text and so share one index.
    std::u16string text = s ? std::u16string(s) : std::u16string();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return *index = int(i), S_OK;
    texts.push_back(text);
    *index = int(texts.size() - 1);
    return S_OK;
}

}  // namespace ostrel::test
