/*
 * Implements three independent services: a collection of automation objects found by name or
 * position, typed settings in the current user's registry, and a lookup of registered data types
 * by number. A settings call has its section name checked and turned into a path by SettingsKey,
 * the key opened by OpenSection, and the bytes moved by QueryValue or SetValue; the typed readers
 * then check the stored type. A missing section or value is reported as S_FALSE, which is a
 * success code, so callers must compare with S_OK before using a result. Type lookups hold no
 * state and scan the registry on each call.
 */
#include "Services.h"

#include "Catalogue.h"
#include "TypeInfos.h"
#include "common/Guarded.h"

#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace kvhost {

// ---- outer objects --------------------------------------------------------

std::span<const kv::DispMember> COuterObjects::DispTable()
{
    // Item is listed both as a method and as a property under ID 0, the default member in
    // automation, so a script can write either objects.Item("x") or objects("x").
    static const kv::DispMember t[] = {
        kv::DispMethodRet<COuterObjects, &COuterObjects::Item>(0, u"Item"),
        kv::DispGet<COuterObjects, &COuterObjects::Item>(0, u"Item"),
        kv::DispGet<COuterObjects, &COuterObjects::get_Count>(1, u"Count"),
        kv::DispMethod<COuterObjects, &COuterObjects::Add>(2, u"Add"),
        kv::DispMethod<COuterObjects, &COuterObjects::Remove>(3, u"Remove"),
        kv::DispMethod<COuterObjects, &COuterObjects::Clear>(4, u"Clear"),
    };
    return t;
}

// Compares without regard to case. Add looks here before it appends, so two entries can't differ
// in case alone and the first match is the only one.
int COuterObjects::Find(std::u16string_view name) const noexcept
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (kv::EqualsNoCase(m_items[i].name, name))
            return int(i);
    return -1;
}

HRESULT COuterObjects::Item(VARIANT index, IDispatch** object) noexcept
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    int at = -1;
    if (index.vt == VT_BSTR) {
        // A null BSTR stands for an empty string in COM. It matches no entry, because Add refuses
        // empty names.
        at = Find(std::u16string_view(index.bstrVal ? index.bstrVal : u"", index.bstrVal ? SysStringLen(index.bstrVal) : 0));
    } else {
        // Anything but a plain VT_BSTR is converted to a number and taken as a zero-based
        // position. The string "2" is therefore looked up as a name, while the number 2 means the
        // third entry.
        kv::Variant i;
        if (FAILED(VariantChangeType(&i, &index, 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        // Negative and too large positions become -1 and share the error of an unknown name: with
        // three entries 0 to 2 are valid and 3 is not.
        at = i.lVal >= 0 && size_t(i.lVal) < m_items.size() ? int(i.lVal) : -1;
    }
    if (at < 0)
        return E_INVALIDARG;
    *object = m_items[size_t(at)].object.Get();
    // The caller receives its own reference and must release it. An entry can hold a null object,
    // in which case the call succeeds with null.
    if (*object)
        (*object)->AddRef();
    return S_OK;
}

HRESULT COuterObjects::get_Count(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(m_items.size());
    return S_OK;
}

HRESULT COuterObjects::Add(LPCOLESTR name, IDispatch* object) noexcept
{
    if (!name || !*name)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        // An existing name keeps its position and its first spelling; only the object is replaced.
        int at = Find(name);
        if (at >= 0)
            m_items[size_t(at)].object = object;
        else
            m_items.push_back(Entry{name, object});
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT COuterObjects::Remove(LPCOLESTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    int at = Find(name);
    if (at < 0)
        return E_INVALIDARG;
    // Later entries move down by one, so positions a caller remembers from before the removal no
    // longer fit.
    m_items.erase(m_items.begin() + at);
    return S_OK;
}

HRESULT COuterObjects::Clear() noexcept
{
    m_items.clear();
    return S_OK;
}

// ---- settings store -------------------------------------------------------

namespace {

// Relative to HKEY_CURRENT_USER and without a closing backslash, which SettingsKey adds.
const char16_t kSettingsRoot[] = u"Software\\Stavel4";

// Packs a Win32 code into an HRESULT as the system macro does: 5 becomes 0x80070005, and 0 becomes
// S_OK.
HRESULT FromWin32(LSTATUS s) noexcept
{
    return s == 0 ? S_OK : HRESULT(0x80070000u | (uint32_t(s) & 0xFFFF));
}

// Opens (or with `create`, creates) the key of a section.
HRESULT OpenSection(LPCOLESTR section, bool create, HKEY& key) noexcept
{
    key = nullptr;
    std::u16string path;
    // The null test has to come before SettingsKey, whose string view can't be made from a null
    // pointer. The guard is there because building the path can run out of memory.
    KV_TRY(common::Guarded([&] {
        if (!section || !SettingsKey(section, path))
            return E_INVALIDARG;
        return S_OK;
    }, E_OUTOFMEMORY));
    // Creating also opens a key that exists already and makes missing parent keys, so a write
    // needs no earlier set-up of its section.
    LSTATUS s = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                         nullptr)
                       : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (s == 2 /* ERROR_FILE_NOT_FOUND */)
        return S_FALSE;
    return FromWin32(s);
}

// Closes the key on every way out of the function that holds it.
struct KeyCloser {
    HKEY key;
    ~KeyCloser()
    {
        if (key)
            RegCloseKey(key);
    }
};

// Reads a value's type and bytes; S_FALSE when the section or value is missing.
HRESULT QueryValue(LPCOLESTR section, LPCOLESTR name, DWORD& type, std::vector<BYTE>& data) noexcept
{
    if (!name)
        return E_INVALIDARG;
    HKEY key = nullptr;
    HRESULT hr = OpenSection(section, false, key);
    if (hr != S_OK)
        return hr;
    KeyCloser close{key};
    DWORD size = 0;
    // The first call asks only for the size, the second one fetches the bytes.
    LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (s == 2)
        return S_FALSE;
    if (s != 0)
        return FromWin32(s);
    KV_TRY(common::Guarded([&] {
        data.resize(size);
        return S_OK;
    }, E_OUTOFMEMORY));
    s = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (s != 0)
        return FromWin32(s);
    // The second call sets size to the bytes it really copied, which can be fewer if the value
    // shrank in between.
    data.resize(size);
    return S_OK;
}

HRESULT SetValue(LPCOLESTR section, LPCOLESTR name, DWORD type, const BYTE* data, ULONG size) noexcept
{
    // A null pointer is accepted with size 0, so an empty binary value can be stored.
    if (!name || (!data && size))
        return E_INVALIDARG;
    HKEY key = nullptr;
    HRESULT hr = OpenSection(section, true, key);
    if (FAILED(hr))
        return hr;
    KeyCloser close{key};
    return FromWin32(RegSetValueExW(key, name, 0, type, data, size));
}

}  // namespace

// Refuses an empty section, which would mean the settings root itself and let DeleteSection remove
// everything, and empty path parts: "A\B" passes, while "\A", "A\" and "A\\B" fail. On failure the
// key is left untouched.
bool SettingsKey(std::u16string_view section, std::u16string& key)
{
    if (section.empty() || section.front() == u'\\' || section.back() == u'\\' ||
        section.find(u"\\\\") != std::u16string_view::npos)
        return false;
    key = kSettingsRoot;
    key += u'\\';
    key += section;
    return true;
}

HRESULT CAppRegistry::WriteString(LPCOLESTR section, LPCOLESTR name, LPCOLESTR value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    size_t n = kv::StrLen(value);
    // The size is in bytes and includes the terminator, as the registry expects for REG_SZ: "abc"
    // is written as 8 bytes.
    return SetValue(section, name, REG_SZ, reinterpret_cast<const BYTE*>(value), ULONG((n + 1) * 2));
}

HRESULT CAppRegistry::ReadString(LPCOLESTR section, LPCOLESTR name, BSTR* value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    *value = nullptr;
    DWORD type = 0;
    std::vector<BYTE> data;
    HRESULT hr = QueryValue(section, name, type, data);
    if (hr != S_OK)
        return hr;
    // A REG_EXPAND_SZ value is returned as stored, with its environment variables not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return DISP_E_TYPEMISMATCH;
    // An odd last byte is dropped, so 7 bytes give 3 units.
    size_t units = data.size() / 2;
    std::u16string t(units, u'\0');
    if (units)
        std::memcpy(t.data(), data.data(), units * 2);
    // Stored strings may end with no terminator, one or several. All of them are cut, so 8 bytes
    // holding "abc" and its terminator give three characters.
    while (!t.empty() && t.back() == u'\0')
        t.pop_back();
    return OutBstr(t, value);
}

HRESULT CAppRegistry::DeleteValue(LPCOLESTR section, LPCOLESTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    HKEY key = nullptr;
    HRESULT hr = OpenSection(section, false, key);
    if (hr != S_OK)
        return hr;
    KeyCloser close{key};
    LSTATUS s = RegDeleteValueW(key, name);
    // Deleting a value that does not exist is no failure; S_FALSE tells the caller so.
    return s == 2 ? S_FALSE : FromWin32(s);
}

HRESULT CAppRegistry::WriteInt(LPCOLESTR section, LPCOLESTR name, int value) noexcept
{
    // The cast keeps the bit pattern and ReadInt reverses it: -1 is stored as 0xFFFFFFFF and read
    // back as -1.
    DWORD v = DWORD(value);
    return SetValue(section, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

HRESULT CAppRegistry::ReadInt(LPCOLESTR section, LPCOLESTR name, int* value) noexcept
{
    if (!value)
        return E_INVALIDARG;
    DWORD type = 0;
    std::vector<BYTE> data;
    HRESULT hr = QueryValue(section, name, type, data);
    if (hr != S_OK)
        return hr;
    if (type != REG_DWORD || data.size() != 4)
        return DISP_E_TYPEMISMATCH;
    DWORD v = 0;
    std::memcpy(&v, data.data(), 4);
    *value = int(v);
    return S_OK;
}

HRESULT CAppRegistry::WriteBinary(LPCOLESTR section, LPCOLESTR name, const BYTE* data, ULONG size) noexcept
{
    return SetValue(section, name, REG_BINARY, data, size);
}

HRESULT CAppRegistry::ReadBinary(LPCOLESTR section, LPCOLESTR name, BYTE** data, ULONG* size) noexcept
{
    if (!data || !size)
        return E_INVALIDARG;
    *data = nullptr;
    *size = 0;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    HRESULT hr = QueryValue(section, name, type, bytes);
    if (hr != S_OK)
        return hr;
    if (type != REG_BINARY)
        return DISP_E_TYPEMISMATCH;
    // At least one byte is allocated, so an empty value still gives a non-null pointer with size
    // 0. The caller frees the block with CoTaskMemFree.
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(bytes.empty() ? 1 : bytes.size()));
    if (!p)
        return E_OUTOFMEMORY;
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    *data = p;
    *size = ULONG(bytes.size());
    return S_OK;
}

HRESULT CAppRegistry::DeleteSection(LPCOLESTR section) noexcept
{
    std::u16string path;
    KV_TRY(common::Guarded([&] {
        if (!section || !SettingsKey(section, path))
            return E_INVALIDARG;
        return S_OK;
    }, E_OUTOFMEMORY));
    // Removes the section with its values and all sections below it.
    LSTATUS s = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return s == 2 ? S_FALSE : FromWin32(s);
}

// ---- data-type registry ---------------------------------------------------

namespace {

struct TypeRecord {
    CLSID clsid{};
    std::u16string name;
};

// Read on every call: libraries register and unregister while the host runs.
std::map<int, TypeRecord> RegisteredTypes()
{
    std::map<int, TypeRecord> types;
    for (const CLSID& clsid : kv::ClassesImplementing(CATID_QMDataObjects)) {
        std::u16string key = u"CLSID\\" + kv::GuidToString(clsid);
        DWORD id = 0;
        TypeRecord r{clsid, {}};
        // A class without a TypeID can't be looked up by number and is left out. A missing
        // TypeName does not exclude it.
        if (!kv::RegReadDword(HKEY_CLASSES_ROOT, key, u"TypeID", id))
            continue;
        kv::RegReadString(HKEY_CLASSES_ROOT, key, u"TypeName", r.name);
        // Two classes claiming one TypeID: the first in class-ID order keeps it.
        types.emplace(int(id), std::move(r));
    }
    return types;
}

}  // namespace

HRESULT CDataTypeRegistry::GetTypeName(int typeID, BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    return common::Guarded([&] {
        auto types = RegisteredTypes();
        auto it = types.find(typeID);
        return it == types.end() ? E_INVALIDARG : OutBstr(it->second.name, name);
    }, E_OUTOFMEMORY);
}

HRESULT CDataTypeRegistry::GetTypeCLSID(int typeID, CLSID* clsid) noexcept
{
    if (!clsid)
        return E_INVALIDARG;
    return common::Guarded([&] {
        auto types = RegisteredTypes();
        auto it = types.find(typeID);
        if (it == types.end())
            return E_INVALIDARG;
        *clsid = it->second.clsid;
        return S_OK;
    }, E_OUTOFMEMORY);
}

HRESULT CDataTypeRegistry::GetTypeIDs(CAL* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    return common::Guarded([&] {
        std::vector<int> v;
        // The map is ordered by key, so the IDs come out ascending and without duplicates.
        for (const auto& [id, r] : RegisteredTypes())
            v.push_back(id);
        return OutInts(v, ids);
    }, E_OUTOFMEMORY);
}

}  // namespace kvhost
