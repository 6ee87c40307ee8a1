// Component categories kept as keys, the way the category manager keeps
// them: HKCR\Component Categories\{catid} with its description under the
// locale value "409", and HKCR\CLSID\{clsid}\Implemented Categories\{catid}
// for a class that implements it.
#include "registry_store.h"

#include <algorithm>
#include <set>

namespace kv {
namespace {

using reg::Key;
using reg::Path;
using reg::Tree;

constexpr char16_t kCategories[] = u"Component Categories";
constexpr char16_t kImplemented[] = u"Implemented Categories";
constexpr char16_t kEnglishDescription[] = u"409";

// Both hives hold the same layout, so the choice of hive is the sole difference between a per-user
// and a machine-wide registration.
Key& ClassesOf(Tree& t, bool perUser) { return perUser ? t.currentUser : t.localMachine; }

Path ClassesPath(std::initializer_list<std::u16string> names)
{
    Path p = reg::ClassesPrefix();
    p.insert(p.end(), names.begin(), names.end());
    return p;
}

// A store failure of whatever kind comes back as REGDB_E_WRITEREGDB. Building the key names and
// values inside the change can run out of memory, and that is reported apart, as E_OUTOFMEMORY.
HRESULT Write(const std::function<LSTATUS(Tree&, bool&)>& change)
{
    try {
        return reg::WriteStore(change) == ERROR_SUCCESS ? S_OK : REGDB_E_WRITEREGDB;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

HRESULT RegisterCategory(REFCATID catid, std::u16string_view description, bool perUser)
{
    return Write([&](Tree& t, bool& changed) -> LSTATUS {
        // CreateKey gets the flag by reference, and the code below only ever raises it, so a
        // change noted here is not lost when the description already matches.
        Key& key = reg::CreateKey(ClassesOf(t, perUser), ClassesPath({kCategories, GuidToString(catid)}), changed);
        RegValue v;
        v.text = description;
        auto it = key.values.find(kEnglishDescription);
        if (it == key.values.end()) {
            key.values.emplace(kEnglishDescription, std::move(v));
            changed = true;
        } else if (it->second.type != REG_SZ || it->second.text != description) {
            // A value of another type is replaced even when its text matches. Registering the same
            // REG_SZ description again comes to neither branch and leaves the flag alone.
            it->second = std::move(v);
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

HRESULT UnregisterCategory(REFCATID catid, bool perUser)
{
    return Write([&](Tree& t, bool& changed) -> LSTATUS {
        // Erasing a category that is not there still ends in success. Entries of classes that name
        // the category stay where they are.
        changed = reg::EraseKey(ClassesOf(t, perUser), ClassesPath({kCategories, GuidToString(catid)}));
        return ERROR_SUCCESS;
    });
}

HRESULT RegisterClassImplCategory(REFCLSID clsid, REFCATID catid, bool perUser)
{
    return Write([&](Tree& t, bool& changed) -> LSTATUS {
        // The key alone marks the class as implementing the category; no value is written under
        // it.
        reg::CreateKey(ClassesOf(t, perUser),
                       ClassesPath({u"CLSID", GuidToString(clsid), kImplemented, GuidToString(catid)}), changed);
        return ERROR_SUCCESS;
    });
}

HRESULT UnregisterClassImplCategory(REFCLSID clsid, REFCATID catid, bool perUser)
{
    return Write([&](Tree& t, bool& changed) -> LSTATUS {
        Key& hive = ClassesOf(t, perUser);
        Path list = ClassesPath({u"CLSID", GuidToString(clsid), kImplemented});
        Path entry = list;
        entry.push_back(GuidToString(catid));
        // The entry goes first so that the test below sees the list without it. There EraseKey
        // stands left of the || on purpose: with the flag already true, the other order would skip
        // the call and leave the empty list behind.
        changed = reg::EraseKey(hive, entry);
        // The list goes with its last entry, as the category manager does it.
        if (const Key* k = reg::FindKey(hive, list); k && k->subkeys.empty() && k->values.empty())
            changed = reg::EraseKey(hive, list) || changed;
        return ERROR_SUCCESS;
    });
}

// Joins the per-user and machine-wide classes into one list without duplicates. Running out of
// memory during the search gives an empty list, the same answer as when no class implements the
// category.
std::vector<CLSID> ClassesImplementing(REFCATID catid)
{
    std::vector<std::pair<std::u16string, CLSID>> found;
    try {
        std::u16string category = GuidToString(catid);
        reg::ReadStore([&](const Tree& t) -> LSTATUS {
            std::set<std::u16string, reg::NoCaseLess> seen;
            for (const Key* hive : {&t.currentUser, &t.localMachine}) {
                const Key* classes = reg::FindKey(*hive, ClassesPath({u"CLSID"}));
                if (!classes)
                    continue;
                for (const auto& [name, cls] : classes->subkeys) {
                    GUID clsid;
                    // Key names that do not parse as a GUID are passed over, as are classes
                    // already found in the user's hive.
                    if (seen.count(name) || !GuidFromString(name, clsid))
                        continue;
                    if (reg::FindKey(*cls, Path{kImplemented, category})) {
                        // A class counts as seen only once the category is found, so one
                        // registered for the user without it can still be found through the
                        // machine's hive.
                        seen.insert(name);
                        // The text is made anew from the parsed GUID, so the letter case of the
                        // key's name cannot affect the sort.
                        found.emplace_back(GuidToString(clsid), clsid);
                    }
                }
            }
            return ERROR_SUCCESS;
        });
    } catch (const std::bad_alloc&) {
        return {};
    }
    // In the order of the class IDs' text forms, which is their numeric order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CLSID> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

bool ClassImplements(REFCLSID clsid, REFCATID catid)
{
    return RegKeyExists(HKEY_CLASSES_ROOT,
                        u"CLSID\\" + GuidToString(clsid) + u"\\" + kImplemented + u"\\" + GuidToString(catid));
}

}  // namespace kv
