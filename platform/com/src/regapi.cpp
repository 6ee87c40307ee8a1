// The Reg* calls and the convenience calls over the registry store.
//
// A handle names a key by its path, not by a node of the tree: another
// process may replace the file between two calls, and the next call must see
// that. A handle whose key has gone answers ERROR_KEY_DELETED.
//
// HKEY_CLASSES_ROOT reads HKEY_CURRENT_USER\Software\Classes first and
// HKEY_LOCAL_MACHINE\Software\Classes second (per value, and sub-keys are
// the union of both); writes through it go to the machine branch, deletions
// to the machine branch when the key or value is there, else to the user's.
#include "registry_store.h"


#include <cstring>
#include <mutex>
#include <new>
#include <set>

// What an opened HKEY points to. The predefined keys are special values and never point to one of
// these. path is relative to the view.
struct KvRegKey {
    int view;  // a View
    kv::reg::Path path;
};

namespace kv::reg {
namespace {

enum View { kUser, kMachine, kClasses };

// A key as a call names it. For kClasses the path leaves out the Software\Classes part, which
// StoredPath adds.
struct Loc {
    View view = kMachine;
    Path path;
    bool isHandle = false;  // names an opened key (not a predefined one) with no sub-key added
};

// The handles that are open now. A handle is looked up here before it is dereferenced, so a
// pointer that is not in the set gets ERROR_INVALID_HANDLE instead of being read.
struct HandleTable {
    std::mutex mutex;
    std::set<const KvRegKey*> live;
};

HandleTable& Handles()
{
    // Never deleted, so calls made while statics are being destroyed still find the table.
    static HandleTable* table = new HandleTable;
    return *table;
}

bool PredefinedView(HKEY h, View& view)
{
    if (h == HKEY_CLASSES_ROOT)
        view = kClasses;
    else if (h == HKEY_CURRENT_USER)
        view = kUser;
    else if (h == HKEY_LOCAL_MACHINE)
        view = kMachine;
    else
        return false;
    return true;
}

// Turns a handle and a sub-key text into a Loc without looking into the store, so success does not
// mean that the key exists. The handle's fields are copied under the lock, so the Loc stays good
// if another thread closes the handle.
LSTATUS Resolve(HKEY h, std::u16string_view sub, Loc& out)
{
    out = Loc{};
    if (!PredefinedView(h, out.view)) {
        auto& table = Handles();
        std::lock_guard lock(table.mutex);
        // The membership test must precede the reads of h->view and h->path below.
        if (!h || !table.live.count(h))
            return ERROR_INVALID_HANDLE;
        out.view = View(h->view);
        out.path = h->path;
        out.isHandle = true;
    }
    Path more;
    if (!SplitPath(sub, more))
        return ERROR_INVALID_PARAMETER;
    // With a sub-key added, a missing key is simply not found; only the opened key itself can be
    // reported as deleted.
    if (!more.empty())
        out.isHandle = false;
    out.path.insert(out.path.end(), more.begin(), more.end());
    return ERROR_SUCCESS;
}

// The path inside a hive. A kClasses location such as CLSID\{...} gets the classes prefix in
// front, and the same path serves both hives.
Path StoredPath(const Loc& loc)
{
    if (loc.view != kClasses)
        return loc.path;
    Path p = ClassesPrefix();
    p.insert(p.end(), loc.path.begin(), loc.path.end());
    return p;
}

// The keys that answer for a location: for HKEY_CLASSES_ROOT the user's
// first and the machine's second, otherwise just one.
struct Found {
    // Both pointers lead into the tree they were looked up in, so they must not be kept beyond the
    // store callback.
    const Key* first = nullptr;
    const Key* second = nullptr;
    bool classesRoot = false;
    // The classes root itself counts as existing even when neither hive has the key.
    bool Exists() const { return first || second || classesRoot; }
};

// first is the key whose values take precedence in reading; either pointer may be null.
Found Lookup(const Tree& t, const Loc& loc)
{
    Found f;
    Path stored = StoredPath(loc);
    switch (loc.view) {
    case kUser: f.first = FindKey(t.currentUser, stored); break;
    case kMachine: f.first = FindKey(t.localMachine, stored); break;
    case kClasses:
        f.first = FindKey(t.currentUser, stored);
        f.second = FindKey(t.localMachine, stored);
        f.classesRoot = loc.path.empty();
        break;
    }
    return f;
}

// A kClasses location is written to the machine's hive.
Key& WriteRoot(Tree& t, const Loc& loc) { return loc.view == kUser ? t.currentUser : t.localMachine; }

LSTATUS Missing(const Loc& loc) { return loc.isHandle ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND; }

// Lets a write of the same value be recognised, so that it is not reported as a change.
bool SameValue(const RegValue& a, const RegValue& b)
{
    return a.type == b.type && a.text == b.text && a.number == b.number && a.bytes == b.bytes;
}

// Where a deletion acts: the machine branch when the key is there, else the user's.
Key* DeletionRoot(Tree& t, const Loc& loc, Path& stored)
{
    stored = StoredPath(loc);
    if (loc.view == kUser)
        return &t.currentUser;
    // For kClasses the user's hive is chosen only when the machine's has no such key. The result
    // may still lack the key, so callers look it up again.
    if (loc.view == kMachine || FindKey(t.localMachine, stored))
        return &t.localMachine;
    return &t.currentUser;
}

// Turns exceptions into error codes. The exported calls are noexcept, so one that escaped would
// end the process.
template <class F>
LSTATUS Guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_BADDB;
    }
}

// ---------------------------------------------------------------------------
// Operations shared by both families of calls

LSTATUS QueryValue(const Loc& loc, std::u16string_view name, RegValue& out)
{
    return ReadStore([&](const Tree& t) -> LSTATUS {
        Found f = Lookup(t, loc);
        if (!f.Exists())
            return Missing(loc);
        // The fallback is per value: a user key that lacks this name does not hide the machine's
        // value.
        for (const Key* k : {f.first, f.second}) {
            if (!k)
                continue;
            auto it = k->values.find(name);
            if (it != k->values.end()) {
                out = it->second;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// Sets a value; `create` makes the key first (the convenience calls),
// otherwise the key must exist.
LSTATUS SetValue(const Loc& loc, std::u16string_view name, const RegValue& value, bool create)
{
    return WriteStore([&](Tree& t, bool& changed) -> LSTATUS {
        // The check uses the merged view, so under HKEY_CLASSES_ROOT a key that only the user has
        // passes. CreateKey below then makes it in the machine's hive, where the value goes.
        if (!create && !Lookup(t, loc).Exists())
            return Missing(loc);
        bool created;
        Key& k = CreateKey(WriteRoot(t, loc), StoredPath(loc), created);
        // A newly made key counts as a change by itself; rewriting an equal value in an existing
        // key leaves changed false.
        changed = created;
        auto it = k.values.find(name);
        if (it == k.values.end()) {
            k.values.emplace(std::u16string(name), value);
            changed = true;
        } else if (!SameValue(it->second, value)) {
            it->second = value;
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS EnumSubKeys(const Loc& loc, std::vector<std::u16string>& out)
{
    return ReadStore([&](const Tree& t) -> LSTATUS {
        Found f = Lookup(t, loc);
        if (!f.Exists())
            return Missing(loc);
        // Names that differ only in case are merged, and the user's spelling stays because it is
        // inserted first. The sorted order gives the enumeration calls an index that is steady
        // while the keys do not change.
        std::set<std::u16string, NoCaseLess> names;
        for (const Key* k : {f.first, f.second})
            if (k)
                for (const auto& [name, sub] : k->subkeys)
                    names.insert(name);
        out.assign(names.begin(), names.end());
        return ERROR_SUCCESS;
    });
}

LSTATUS EnumValues(const Loc& loc, std::vector<std::pair<std::u16string, RegValue>>& out)
{
    return ReadStore([&](const Tree& t) -> LSTATUS {
        Found f = Lookup(t, loc);
        if (!f.Exists())
            return Missing(loc);
        std::map<std::u16string, RegValue, NoCaseLess> values;
        for (const Key* k : {f.first, f.second})
            if (k)
                values.insert(k->values.begin(), k->values.end());  // the first key's value wins
        out.assign(values.begin(), values.end());
        return ERROR_SUCCESS;
    });
}

// Deletes in one hive only. Under HKEY_CLASSES_ROOT a key present in both loses the machine's part
// and stays visible through the user's.
LSTATUS DeleteKey(const Loc& loc, bool tree)
{
    if (loc.path.empty())
        return ERROR_ACCESS_DENIED;  // a hive or the classes root
    return WriteStore([&](Tree& t, bool& changed) -> LSTATUS {
        Path stored;
        Key* root = DeletionRoot(t, loc, stored);
        Key* k = FindKey(*root, stored);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        // A plain delete refuses a key that has sub-keys; only the tree form takes them along.
        if (!tree && !k->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        changed = EraseKey(*root, stored);
        return ERROR_SUCCESS;
    });
}

// RegDeleteTree without a sub-key: empties the key and keeps it.
LSTATUS ClearKey(const Loc& loc)
{
    return WriteStore([&](Tree& t, bool& changed) -> LSTATUS {
        Path stored;
        Key* root = DeletionRoot(t, loc, stored);
        Key* k = FindKey(*root, stored);
        if (!k)
            return Missing(loc);
        // Worked out before the clearing; an already empty key is no change.
        changed = !k->values.empty() || !k->subkeys.empty();
        k->values.clear();
        k->subkeys.clear();
        return ERROR_SUCCESS;
    });
}

LSTATUS DeleteValue(const Loc& loc, std::u16string_view name)
{
    return WriteStore([&](Tree& t, bool& changed) -> LSTATUS {
        Path stored = StoredPath(loc);
        // Each pointer is null when the view excludes that hive, so for one-hive views the loop
        // below sees a single key.
        Key* machine = loc.view == kUser ? nullptr : FindKey(t.localMachine, stored);
        Key* user = loc.view == kMachine ? nullptr : FindKey(t.currentUser, stored);
        // The classes root always exists, so there the answer is that the value was not found, not
        // that the key is missing.
        if (!machine && !user && !(loc.view == kClasses && loc.path.empty()))
            return Missing(loc);
        // The machine comes first, the reverse of the reading order, and one value is removed per
        // call. When both hives have the name, a read still finds the user's value afterwards.
        for (Key* k : {machine, user}) {
            if (!k)
                continue;
            auto it = k->values.find(name);
            if (it != k->values.end()) {
                k->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// ---------------------------------------------------------------------------
// Values as the Win32 calls carry them

LSTATUS ValueFromBytes(DWORD type, const BYTE* data, DWORD cb, RegValue& v)
{
    // Null data is accepted only together with a size of zero.
    if (!data && cb)
        return ERROR_INVALID_PARAMETER;
    v = RegValue{};
    v.type = type;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // The size is in bytes and an odd last byte is dropped: 5 bytes give 2 units.
        v.text.resize(cb / 2);
        if (cb >= 2)
            std::memcpy(v.text.data(), data, v.text.size() * 2);
        // Terminators are stripped however many the caller counted in; ValueBytes adds one back.
        // "A" sent with two terminators as 6 bytes is therefore read back as 4.
        while (!v.text.empty() && v.text.back() == 0)
            v.text.pop_back();
        return ERROR_SUCCESS;
    }
    case REG_DWORD: {
        if (cb != 4)
            return ERROR_INVALID_PARAMETER;
        uint32_t n;
        // Copied because the caller's bytes need not be aligned for a 32-bit read.
        std::memcpy(&n, data, 4);
        v.number = n;
        return ERROR_SUCCESS;
    }
    case REG_QWORD: {
        if (cb != 8)
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&v.number, data, 8);
        return ERROR_SUCCESS;
    }
    default:
        // Types without a form of their own are kept as raw bytes, whatever their length.
        v.bytes.assign(data, data + cb);
        return ERROR_SUCCESS;
    }
}

// The reverse of ValueFromBytes. Texts get their terminator back, so "ab" takes 6 bytes.
std::vector<BYTE> ValueBytes(const RegValue& v)
{
    std::vector<BYTE> out;
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        out.resize((v.text.size() + 1) * 2);
        std::memcpy(out.data(), v.text.c_str(), out.size());
        break;
    case REG_DWORD: {
        uint32_t n = uint32_t(v.number);
        out.resize(4);
        std::memcpy(out.data(), &n, 4);
        break;
    }
    case REG_QWORD:
        out.resize(8);
        std::memcpy(out.data(), &v.number, 8);
        break;
    default: out = v.bytes; break;
    }
    return out;
}

// Copies value data the Win32 way: the size is always answered; a short
// buffer gets ERROR_MORE_DATA.
LSTATUS HandOutData(const RegValue& v, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    if (lpType)
        *lpType = v.type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    std::vector<BYTE> bytes = ValueBytes(v);
    // The caller's room must be read before the same variable is overwritten with the size needed.
    DWORD room = *lpcbData;
    *lpcbData = DWORD(bytes.size());
    // A null buffer with a size pointer is a question for the size, not an error.
    if (!lpData)
        return ERROR_SUCCESS;
    // By now type and size have been handed out, so the caller can allocate and ask again; the
    // buffer is left untouched.
    if (room < bytes.size())
        return ERROR_MORE_DATA;
    if (!bytes.empty())
        std::memcpy(lpData, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

// On entry *cch counts characters with room for the terminator, on return it leaves the terminator
// out: a name of 5 letters needs 6 and answers 5. A short buffer gets ERROR_MORE_DATA with *cch
// unchanged.
LSTATUS HandOutName(const std::u16string& name, LPWSTR buffer, DWORD* cch)
{
    if (!buffer || !cch)
        return ERROR_INVALID_PARAMETER;
    if (*cch <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *cch = DWORD(name.size());
    return ERROR_SUCCESS;
}

// A null name or sub-key means the same as an empty one.
std::u16string_view View16(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

}  // namespace

// Reads from a tree the caller already holds instead of going through ReadStore. The user's value
// wins over the machine's, and the returned pointer leads into that tree.
const RegValue* ClassesValue(const Tree& tree, const Path& path, std::u16string_view name)
{
    Loc loc;
    loc.view = kClasses;
    loc.path = path;
    Found f = Lookup(tree, loc);
    for (const Key* k : {f.first, f.second}) {
        if (!k)
            continue;
        auto it = k->values.find(name);
        if (it != k->values.end())
            return &it->second;
    }
    return nullptr;
}

}  // namespace kv::reg

using namespace kv::reg;

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult) noexcept
{
    return Guarded([&]() -> LSTATUS {
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        // base is the handle's own key and loc the key wanted. Keeping them apart lets a deleted
        // base answer ERROR_KEY_DELETED while a missing sub-key answers ERROR_FILE_NOT_FOUND.
        Loc base, loc;
        LSTATUS r = Resolve(hKey, {}, base);
        if (r == ERROR_SUCCESS)
            r = Resolve(hKey, View16(lpSubKey), loc);
        if (r != ERROR_SUCCESS)
            return r;
        r = ReadStore([&](const Tree& t) -> LSTATUS {
            if (!Lookup(t, base).Exists())
                return Missing(base);
            return Lookup(t, loc).Exists() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        if (r != ERROR_SUCCESS)
            return r;
        // The handle stores view and path, not a node, and joins the live set before the caller
        // sees it. Opening one key twice gives two handles, and each has to be closed.
        auto* key = new KvRegKey{loc.view, std::move(loc.path)};
        auto& table = Handles();
        std::lock_guard lock(table.mutex);
        table.live.insert(key);
        *phkResult = key;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* phkResult,
                        DWORD* lpdwDisposition) noexcept
{
    return Guarded([&]() -> LSTATUS {
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        Loc base, loc;
        LSTATUS r = Resolve(hKey, {}, base);
        if (r == ERROR_SUCCESS)
            r = Resolve(hKey, View16(lpSubKey), loc);
        if (r != ERROR_SUCCESS)
            return r;
        // Declared outside the callback because the disposition is reported after the store call
        // has ended.
        bool created = false;
        r = WriteStore([&](Tree& t, bool& changed) -> LSTATUS {
            // Without this test, creating below a deleted key would bring that key back.
            if (!Lookup(t, base).Exists())
                return Missing(base);
            // Seen through the merged view: under HKEY_CLASSES_ROOT a key that only the user has
            // is opened, and none is made in the machine's hive.
            if (Lookup(t, loc).Exists())
                return ERROR_SUCCESS;
            CreateKey(WriteRoot(t, loc), StoredPath(loc), created);
            changed = created;
            return ERROR_SUCCESS;
        });
        if (r != ERROR_SUCCESS)
            return r;
        if (lpdwDisposition)
            *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        auto* key = new KvRegKey{loc.view, std::move(loc.path)};
        auto& table = Handles();
        std::lock_guard lock(table.mutex);
        table.live.insert(key);
        *phkResult = key;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY hKey) noexcept
{
    View view;
    // Predefined keys are not in the table; closing them succeeds and does nothing.
    if (PredefinedView(hKey, view))
        return ERROR_SUCCESS;
    auto& table = Handles();
    std::lock_guard lock(table.mutex);
    // Erasing and deleting happen under one lock, so Resolve cannot find a handle whose memory has
    // gone. Closing a handle that is not in the set gives ERROR_INVALID_HANDLE.
    if (!hKey || !table.live.erase(hKey))
        return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, {}, loc);
        if (r != ERROR_SUCCESS)
            return r;
        kv::RegValue v;
        r = QueryValue(loc, View16(lpValueName), v);
        if (r != ERROR_SUCCESS)
            return r;
        return HandOutData(v, lpType, lpData, lpcbData);
    });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, {}, loc);
        if (r != ERROR_SUCCESS)
            return r;
        kv::RegValue v;
        // The data is checked and converted before the store is touched, so a DWORD of the wrong
        // size changes nothing.
        r = ValueFromBytes(dwType, lpData, cbData, v);
        if (r != ERROR_SUCCESS)
            return r;
        // The key is not created here: setting a value through a handle whose key has gone answers
        // ERROR_KEY_DELETED.
        return SetValue(loc, View16(lpValueName), v, false);
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, {}, loc);
        return r != ERROR_SUCCESS ? r : DeleteValue(loc, View16(lpValueName));
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) noexcept
{
    return Guarded([&]() -> LSTATUS {
        // Null is refused, but an empty sub-key is taken and names the handle's own key.
        if (!lpSubKey)
            return ERROR_INVALID_PARAMETER;
        Loc loc;
        LSTATUS r = Resolve(hKey, View16(lpSubKey), loc);
        return r != ERROR_SUCCESS ? r : DeleteKey(loc, false);
    });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, View16(lpSubKey), loc);
        if (r != ERROR_SUCCESS)
            return r;
        // Resolve has merged the sub-key into loc, so it is split again to see whether one was
        // given. Resolve has already accepted the same text, so the result needs no check.
        Path sub;
        SplitPath(View16(lpSubKey), sub);
        return sub.empty() ? ClearKey(loc) : DeleteKey(loc, true);
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                      DWORD* lpcchClass, FILETIME* lpftLastWriteTime) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, {}, loc);
        if (r != ERROR_SUCCESS)
            return r;
        // The merged list is built anew on each call and dwIndex counts in it. Deleting a key
        // during a walk shifts the later ones down, so a caller that deletes should walk backwards
        // or stay at index 0.
        std::vector<std::u16string> names;
        r = EnumSubKeys(loc, names);
        if (r != ERROR_SUCCESS)
            return r;
        if (dwIndex >= names.size())
            return ERROR_NO_MORE_ITEMS;
        r = HandOutName(names[dwIndex], lpName, lpcchName);
        if (r != ERROR_SUCCESS)
            return r;
        // The store's keys are listed without class or write time, so these are answered as empty
        // and zero.
        if (lpClass && lpcchClass && *lpcchClass > 0)
            lpClass[0] = 0;
        if (lpcchClass)
            *lpcchClass = 0;
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) noexcept
{
    return Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS r = Resolve(hKey, {}, loc);
        if (r != ERROR_SUCCESS)
            return r;
        std::vector<std::pair<std::u16string, kv::RegValue>> values;
        r = EnumValues(loc, values);
        if (r != ERROR_SUCCESS)
            return r;
        if (dwIndex >= values.size())
            return ERROR_NO_MORE_ITEMS;
        // The name goes out before the data. If the data buffer is then too short, *lpcchValueName
        // already holds the name's length, and the caller must set it to the buffer size again
        // before retrying.
        r = HandOutName(values[dwIndex].first, lpValueName, lpcchValueName);
        if (r != ERROR_SUCCESS)
            return r;
        return HandOutData(values[dwIndex].second, lpType, lpData, lpcbData);
    });
}

}  // extern "C"

namespace kv {

namespace {

// Folds every failure into false: a bad handle, a missing key, a missing value or an error in the
// store. Callers cannot tell these apart.
bool ReadValue(HKEY root, std::u16string_view path, std::u16string_view name, RegValue& v)
{
    return Guarded([&]() -> LSTATUS {
               Loc loc;
               LSTATUS r = Resolve(root, path, loc);
               return r != ERROR_SUCCESS ? r : QueryValue(loc, name, v);
           }) == ERROR_SUCCESS;
}

bool WriteValue(HKEY root, std::u16string_view path, std::u16string_view name, const RegValue& v)
{
    return Guarded([&]() -> LSTATUS {
               Loc loc;
               LSTATUS r = Resolve(root, path, loc);
               // Passing true makes the missing keys along the path, unlike RegSetValueExW.
               return r != ERROR_SUCCESS ? r : SetValue(loc, name, v, true);
           }) == ERROR_SUCCESS;
}

}  // namespace

// False also when the value has another type; out is then unchanged. A REG_EXPAND_SZ text is
// returned with its variables not expanded.
bool RegReadString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string& out)
{
    RegValue v;
    if (!ReadValue(root, path, name, v) || (v.type != REG_SZ && v.type != REG_EXPAND_SZ))
        return false;
    out = std::move(v.text);
    return true;
}

bool RegWriteString(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view value)
{
    RegValue v;
    v.type = REG_SZ;
    v.text = value;
    return WriteValue(root, path, name, v);
}

bool RegReadDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD& out)
{
    RegValue v;
    // The type must match exactly: a number stored as text or as REG_QWORD is not converted.
    if (!ReadValue(root, path, name, v) || v.type != REG_DWORD)
        return false;
    out = DWORD(v.number);
    return true;
}

bool RegWriteDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value)
{
    RegValue v;
    v.type = REG_DWORD;
    v.number = value;
    return WriteValue(root, path, name, v);
}

// False can also mean that the handle was bad or the store could not be read, not only that the
// key is missing.
bool RegKeyExists(HKEY root, std::u16string_view path)
{
    return Guarded([&]() -> LSTATUS {
               Loc loc;
               LSTATUS r = Resolve(root, path, loc);
               if (r != ERROR_SUCCESS)
                   return r;
               return ReadStore([&](const Tree& t) -> LSTATUS {
                   return Lookup(t, loc).Exists() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
               });
           }) == ERROR_SUCCESS;
}

// Returns the direct sub-keys by name, merged from both hives for HKEY_CLASSES_ROOT. A missing key
// and a key without sub-keys both give an empty list.
std::vector<std::u16string> RegSubKeys(HKEY root, std::u16string_view path)
{
    std::vector<std::u16string> names;
    LSTATUS r = Guarded([&]() -> LSTATUS {
        Loc loc;
        LSTATUS res = Resolve(root, path, loc);
        return res != ERROR_SUCCESS ? res : EnumSubKeys(loc, names);
    });
    if (r != ERROR_SUCCESS)
        names.clear();
    return names;
}

}  // namespace kv
