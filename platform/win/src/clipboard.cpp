// The clipboard: one per process, with registered formats and the text
// formats synthesised from each other (CF_TEXT in code page 1251).
#include "state.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstring>

namespace {

// One format that was set. The clipboard owns `mem` and frees it when it is replaced or emptied. A
// null `mem` is allowed: the format is then listed as present but has no data.
struct Entry {
    UINT format;
    HANDLE mem;
};

// State shared by all the functions below. `openBy` is the window that has the clipboard open now,
// while `owner` is the one that last emptied it and outlasts closing. `synthesized` holds
// converted texts handed out by GetClipboardData, so that they can be freed with the rest.
struct Clipboard {
    bool open = false;
    HWND openBy = nullptr;
    HWND owner = nullptr;
    bool emptied = false;
    std::vector<Entry> entries;  // in the order they were set
    std::vector<HGLOBAL> synthesized;
};

// Created on first use and never deleted, so it can still be used while other static objects are
// destroyed at exit.
Clipboard& C()
{
    static auto* c = new Clipboard();
    return *c;
}

// Ends the life of every handle GetClipboardData has returned from these lists. Who has the
// clipboard open and who owns it is left unchanged.
void FreeAll()
{
    auto& c = C();
    for (auto& e : c.entries)
        if (e.mem)
            GlobalFree(e.mem);
    for (HGLOBAL g : c.synthesized)
        GlobalFree(g);
    c.entries.clear();
    c.synthesized.clear();
}

// The pointer leads into the vector and is valid until an entry is added or the list is cleared.
Entry* Find(UINT format)
{
    for (auto& e : C().entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

// `bytes` must include the text's terminator where one is wanted. The caller owns the returned
// block.
HGLOBAL Alloc(const void* data, size_t bytes)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!g)
        return nullptr;
    void* p = GlobalLock(g);
    std::memcpy(p, data, bytes);
    GlobalUnlock(g);
    return g;
}

// Text up to the first terminator within the block.
template <class Ch>
std::basic_string<Ch> ReadText(HGLOBAL g)
{
    // Rounded down to whole characters: a block of 7 bytes is searched as 3 UTF-16 units. The
    // bound matters because the block may lack a terminator.
    size_t n = GlobalSize(g) / sizeof(Ch);
    const Ch* p = static_cast<const Ch*>(GlobalLock(g));
    if (!p)
        return {};
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    std::basic_string<Ch> s(p, len);
    GlobalUnlock(g);
    return s;
}

}  // namespace

namespace kvw {
void ResetClipboard()
{
    // The handles must be freed first, as assigning a new Clipboard drops the lists without
    // releasing the memory.
    FreeAll();
    C() = Clipboard();
}
}  // namespace kvw

using namespace kvw;

extern "C" {

BOOL OpenClipboard(HWND owner) noexcept
{
    auto& c = C();
    if (owner && !Alive(owner))
        return FALSE;
    // The same window may open it again, and so may a null owner after a null owner; a different
    // one is refused until CloseClipboard.
    if (c.open && c.openBy != owner)
        return FALSE;
    c.open = true;
    c.openBy = owner;
    c.emptied = false;
    return TRUE;
}

BOOL CloseClipboard() noexcept
{
    auto& c = C();
    if (!c.open)
        return FALSE;
    c.open = false;
    c.openBy = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() noexcept
{
    auto& c = C();
    if (!c.open)
        return FALSE;
    FreeAll();
    // Ownership changes here and not on opening. If the clipboard was opened with a null window,
    // the owner becomes null.
    c.owner = c.openBy;
    c.emptied = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) noexcept
{
    auto& c = C();
    if (!c.open || !format) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    try {
        if (Entry* e = Find(format)) {
            // Setting the same handle again must not free it, since it stays in use. A replaced
            // format keeps its place in the enumeration order.
            if (e->mem && e->mem != mem)
                GlobalFree(e->mem);
            e->mem = mem;
        } else {
            c.entries.push_back(Entry{format, mem});
        }
        return mem;
    } catch (...) {
        return nullptr;
    }
}

HANDLE GetClipboardData(UINT format) noexcept
{
    auto& c = C();
    if (!c.open)
        return nullptr;
    // The stored handle itself is returned and still belongs to the clipboard, so the caller must
    // not free it.
    if (Entry* e = Find(format))
        return e->mem;
    try {
        // The two text formats stand in for each other.
        if (format == CF_UNICODETEXT) {
            if (Entry* t = Find(CF_TEXT); t && t->mem) {
                std::u16string w = kv::FromAnsi(ReadText<char>(t->mem));
                // The extra character is the terminator: a text of 3 characters takes 8 bytes.
                HGLOBAL g = Alloc(w.c_str(), (w.size() + 1) * sizeof(char16_t));
                if (g)
                    c.synthesized.push_back(g);
                return g;
            }
        } else if (format == CF_TEXT || format == CF_OEMTEXT) {
            if (Entry* u = Find(CF_UNICODETEXT); u && u->mem) {
                std::string a = kv::ToAnsi(ReadText<char16_t>(u->mem));
                HGLOBAL g = Alloc(a.c_str(), a.size() + 1);
                if (g)
                    c.synthesized.push_back(g);
                return g;
            }
        }
    } catch (...) {
    }
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) noexcept
{
    // Works without the clipboard being open, unlike GetClipboardData.
    if (Find(format))
        return TRUE;
    if (format == CF_UNICODETEXT)
        return Find(CF_TEXT) != nullptr;
    if (format == CF_TEXT || format == CF_OEMTEXT)
        return Find(CF_UNICODETEXT) != nullptr;
    return FALSE;
}

UINT EnumClipboardFormats(UINT format) noexcept
{
    auto& c = C();
    if (!c.open)
        return 0;
    auto& v = c.entries;
    // Format 0 starts the walk and each answer is passed back to get the next. Converted text
    // formats are not listed, and 0 ends the walk after the last entry or for a format not found.
    if (format == 0)
        return v.empty() ? 0 : v.front().format;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i].format == format)
            return v[i + 1].format;
    return 0;
}

int CountClipboardFormats() noexcept { return (int)C().entries.size(); }

// Clipboard formats and window messages share one table of registered names.
UINT RegisterClipboardFormatW(LPCWSTR name) noexcept { return RegisterWindowMessageW(name); }

UINT RegisterClipboardFormatA(LPCSTR name) noexcept
{
    if (!name || !*name)
        return 0;
    try {
        return AddAtom(FromAnsi(name));
    } catch (...) {
        return 0;
    }
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int maxCount) noexcept
{
    // Registered names have numbers from 0xC000 up; the predefined formats below that have no name
    // to return.
    if (format < 0xC000)
        return 0;
    return CopyOut(AtomName((ATOM)format), name, maxCount);
}

// A window destroyed since then is reported as null, not as a stale handle.
HWND GetClipboardOwner() noexcept { return Alive(C().owner) ? C().owner : nullptr; }
HWND GetOpenClipboardWindow() noexcept { return C().open && Alive(C().openBy) ? C().openBy : nullptr; }

}  // extern "C"
