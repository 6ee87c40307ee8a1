// Menus, pop-up menus answered by the scriptable user, and accelerators.
#include "state.h"

#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <algorithm>
#include <deque>

// Keeps menus as plain item lists, answers pop-up menus from a queue instead of a real user, and
// turns key messages into commands. A menu handle is a pointer to its list and counts as valid
// while it is in the process-wide registry, which creation fills and destruction empties. Most
// calls reach an item through one lookup, by position or by command, and then read or change it in
// place. Tracking a pop-up takes the next queued answer, checks it against the menu, logs what was
// shown and notifies the owner. Accelerator tables stay outside the registry, but they consult the
// window's menu before sending a command.
struct KvMenu {
    struct Item {
        UINT type = MFT_STRING;
        UINT state = 0;
        UINT id = 0;
        HMENU sub = nullptr;
        std::u16string text;
        ULONG_PTR data = 0;
    };
    // Lookups hand out pointers into this vector, so an insert or erase makes them stale.
    std::vector<Item> items;
    bool popup = false;
};

// The handle is a plain pointer to this table, which lives until DestroyAcceleratorTable;
// ResetMenus does not free it.
struct KvAccel {
    std::vector<ACCEL> entries;
};

namespace kvw {

std::vector<HMENU>& Menus()
{
    // Allocated once and never freed, so the registry stays usable while other static objects are
    // being destroyed at exit.
    static auto* v = new std::vector<HMENU>();
    return *v;
}

std::deque<UINT>& PopupAnswers()
{
    static auto* q = new std::deque<UINT>();
    return *q;
}

std::vector<kv::win::PopupMenuRecord>& PopupLog()
{
    static auto* v = new std::vector<kv::win::PopupMenuRecord>();
    return *v;
}

void ResetMenus()
{
    // Sub-menus are registered here too, so each menu is deleted directly. Going through
    // DestroyMenu would erase from the list during this loop.
    for (HMENU m : Menus())
        delete m;
    Menus().clear();
    PopupAnswers().clear();
    PopupLog().clear();
}

// Compares pointer values without following them, so a handle to a destroyed menu can be tested.
static bool IsMenuHandle(HMENU m) { return m && std::find(Menus().begin(), Menus().end(), m) != Menus().end(); }

// The item by command (searching sub-menus) or by position.
static KvMenu::Item* FindItem(HMENU menu, UINT item, bool byPosition, HMENU* owner = nullptr, size_t* index = nullptr)
{
    if (!IsMenuHandle(menu))
        return nullptr;
    // Positions count within this menu alone; sub-menus are not entered.
    if (byPosition) {
        if (item >= menu->items.size())
            return nullptr;
        if (owner)
            *owner = menu;
        if (index)
            *index = item;
        return &menu->items[item];
    }
    // Depth-first in display order, so when a command occurs twice the first one wins. With items
    // [10, sub [20, 30], 20], command 20 yields the one in the sub-menu, with owner set to that
    // sub-menu and index 0.
    for (size_t i = 0; i < menu->items.size(); ++i) {
        auto& it = menu->items[i];
        // An entry that opens a sub-menu is never matched by command itself; it can be reached
        // only by position.
        if (it.sub) {
            if (auto* f = FindItem(it.sub, item, false, owner, index))
                return f;
        } else if (it.id == item && !(it.type & MFT_SEPARATOR)) {
            if (owner)
                *owner = menu;
            if (index)
                *index = i;
            return &it;
        }
    }
    return nullptr;
}

static HMENU NewMenu(bool popup)
{
    auto* m = new KvMenu();
    m->popup = popup;
    Menus().push_back(m);
    return m;
}

static KvMenu::Item ItemFromFlags(UINT flags, UINT_PTR id, LPCWSTR text)
{
    KvMenu::Item it;
    // The flag word carries type and state together, so it is split by mask. MF_POPUP is in
    // neither mask: a non-null sub records it, and GetMenuState adds the flag back.
    it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    // With MF_POPUP the id argument carries the sub-menu's handle instead of a command.
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(id);
    else
        it.id = (UINT)id;
    // For these three kinds the text argument need not be a string, so it is not read.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text)
        it.text = text;
    return it;
}

// Reads a flat, depth-first template from index i and returns the index after the last entry used.
// A popup entry is followed directly by its children, and the recursive call's result tells the
// parent where to go on.
static size_t BuildMenu(HMENU menu, const KvMenuItem* items, size_t count, size_t i)
{
    while (i < count) {
        const KvMenuItem& t = items[i++];
        // MF_END has the same bit as MF_HILITE, so leaving it in would store the last item as
        // highlighted.
        UINT flags = t.flags & ~(UINT)MF_END;
        if (flags & MF_POPUP) {
            HMENU sub = NewMenu(true);
            i = BuildMenu(sub, items, count, i);
            AppendMenuW(menu, flags, (UINT_PTR)sub, t.text);
        } else {
            // An entry without text becomes a separator even when its flags do not say so.
            AppendMenuW(menu, flags | (t.text || (flags & MF_SEPARATOR) ? 0 : MF_SEPARATOR), t.id, t.text);
        }
        // Tested on the popup's own entry after its children are read, so a popup marked as last
        // also closes its parent's level.
        if (t.flags & MF_END)
            break;
    }
    return i;
}

}  // namespace kvw

using namespace kvw;

extern "C" {

HMENU CreateMenu() noexcept
{
    try {
        return NewMenu(false);
    } catch (...) {
        return nullptr;
    }
}

HMENU CreatePopupMenu() noexcept
{
    try {
        return NewMenu(true);
    } catch (...) {
        return nullptr;
    }
}

BOOL DestroyMenu(HMENU menu) noexcept
{
    if (!IsMenuHandle(menu))
        return FALSE;
    // Children go first, while this list still exists. A sub-menu destroyed earlier fails the
    // handle check in the nested call and is skipped.
    for (auto& it : menu->items)
        if (it.sub)
            DestroyMenu(it.sub);
    auto& v = Menus();
    v.erase(std::find(v.begin(), v.end(), menu));
    // Windows still showing this menu drop the pointer before it is freed, so none keeps a
    // dangling handle.
    for (HWND h : S().live)
        if (h->menu == menu)
            h->menu = nullptr;
    delete menu;
    return TRUE;
}

BOOL IsMenu(HMENU menu) noexcept { return IsMenuHandle(menu) ? TRUE : FALSE; }

HMENU LoadMenuIndirectW(const KvMenuItem* items, size_t count) noexcept
{
    try {
        HMENU m = NewMenu(false);
        BuildMenu(m, items, count, 0);
        return m;
    } catch (...) {
        return nullptr;
    }
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) noexcept
{
    HRSRC r = FindResourceW(instance, name, RT_MENU);
    if (!r)
        return nullptr;
    auto* items = static_cast<const KvMenuItem*>(LockResource(LoadResource(instance, r)));
    // The resource is an array of template entries, so the count follows from its size in bytes.
    return LoadMenuIndirectW(items, SizeofResource(instance, r) / sizeof(KvMenuItem));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept
{
    if (!IsMenuHandle(menu))
        return FALSE;
    try {
        KvMenu::Item it = ItemFromFlags(flags, idNewItem, item);
        HMENU owner = menu;
        size_t index = menu->items.size();
        // Position -1 always appends to the given menu, whichever way the flags address items.
        if (position != (UINT)-1) {
            if (flags & MF_BYPOSITION) {
                // A position past the end is clamped: 9 in a menu of three items inserts at 3.
                index = std::min<size_t>(position, menu->items.size());
            } else if (!FindItem(menu, position, false, &owner, &index)) {
                // An unknown command appends to the given menu. A known one inserts before that
                // item, in whichever sub-menu holds it.
                owner = menu;
                index = menu->items.size();
            }
        }
        owner->items.insert(owner->items.begin() + (long)index, it);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept
{
    return InsertMenuW(menu, (UINT)-1, flags | MF_BYPOSITION, idNewItem, item);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR item) noexcept
{
    try {
        bool text = !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && item;
        std::u16string w = text ? FromAnsi(item) : std::u16string();
        // A non-text argument passes through unconverted, since it may not point to characters.
        // The converted string lives until the call returns, and the item stores its own copy.
        return AppendMenuW(menu, flags, idNewItem, text ? w.c_str() : reinterpret_cast<LPCWSTR>(item));
    } catch (...) {
        return FALSE;
    }
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) noexcept
{
    if (!mii || !IsMenuHandle(menu))
        return FALSE;
    try {
        HMENU owner = menu;
        size_t index = menu->items.size();
        if (byPosition)
            index = std::min<size_t>(item, menu->items.size());
        else if (!FindItem(menu, item, false, &owner, &index)) {
            owner = menu;
            index = menu->items.size();
        }
        // A blank item opens the slot, then the shared setter fills it. It is addressed by
        // position in its actual owner because its id is still 0.
        owner->items.insert(owner->items.begin() + (long)index, KvMenu::Item{});
        return SetMenuItemInfoW(owner, (UINT)index, TRUE, mii);
    } catch (...) {
        return FALSE;
    }
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept
{
    // The item is replaced whole, so state flags not passed here are cleared and the data value
    // returns to 0.
    KvMenu::Item* it = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return FALSE;
    try {
        *it = ItemFromFlags(flags, idNewItem, item);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// Erases from the menu that really holds the item, which may be a sub-menu. Only DeleteMenu passes
// destroy; after RemoveMenu the detached sub-menu remains registered and usable.
static BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy)
{
    HMENU owner = nullptr;
    size_t index = 0;
    KvMenu::Item* it = FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index);
    if (!it)
        return FALSE;
    // Must precede the erase, which would invalidate the item pointer.
    if (destroy && it->sub)
        DestroyMenu(it->sub);
    owner->items.erase(owner->items.begin() + (long)index);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) noexcept { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) noexcept { return Remove(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) noexcept { return IsMenuHandle(menu) ? (int)menu->items.size() : -1; }

UINT GetMenuItemID(HMENU menu, int pos) noexcept
{
    if (!IsMenuHandle(menu) || pos < 0 || (size_t)pos >= menu->items.size())
        return (UINT)-1;
    auto& it = menu->items[(size_t)pos];
    // A sub-menu entry has no command, so it reports -1 like a bad position.
    return it.sub ? (UINT)-1 : it.id;
}

HMENU GetSubMenu(HMENU menu, int pos) noexcept
{
    if (!IsMenuHandle(menu) || pos < 0 || (size_t)pos >= menu->items.size())
        return nullptr;
    return menu->items[(size_t)pos].sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) noexcept
{
    KvMenu::Item* it = FindItem(menu, id, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return (UINT)-1;
    UINT s = it->state | it->type;
    // For a sub-menu the low byte keeps flags and the next holds its item count: three items and
    // no other flags give 0x310, where 0x10 is MF_POPUP.
    if (it->sub)
        s = (s & 0xFF) | (UINT)(GetMenuItemCount(it->sub) << 8) | MF_POPUP;
    return s;
}

int GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int maxCount, UINT flags) noexcept
{
    KvMenu::Item* it = FindItem(menu, id, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return 0;
    // Without a buffer the result is the text's length, which lets a caller size one.
    if (!text || maxCount <= 0)
        return (int)it->text.size();
    return CopyOut(it->text, text, maxCount);
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* mii) noexcept
{
    KvMenu::Item* it = FindItem(menu, item, byPosition != FALSE);
    if (!it || !mii)
        return FALSE;
    if (mii->fMask & (MIIM_FTYPE | MIIM_TYPE))
        mii->fType = it->type;
    if (mii->fMask & MIIM_STATE)
        mii->fState = it->state;
    if (mii->fMask & MIIM_ID)
        mii->wID = it->id;
    if (mii->fMask & MIIM_SUBMENU)
        mii->hSubMenu = it->sub;
    if (mii->fMask & MIIM_DATA)
        mii->dwItemData = it->data;
    if (mii->fMask & (MIIM_STRING | MIIM_TYPE)) {
        // A null buffer or zero cch asks for the full length; otherwise cch is the buffer size on
        // entry and the copy's result on return.
        if (mii->dwTypeData && mii->cch)
            mii->cch = (UINT)CopyOut(it->text, mii->dwTypeData, (int)mii->cch);
        else
            mii->cch = (UINT)it->text.size();
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) noexcept
{
    KvMenu::Item* it = FindItem(menu, item, byPosition != FALSE);
    if (!it || !mii)
        return FALSE;
    try {
        // The type is stored before the text, because the text test below looks at the new type.
        // Changing a separator into a string item and giving its text therefore works in one call.
        if (mii->fMask & (MIIM_FTYPE | MIIM_TYPE))
            it->type = mii->fType;
        if (mii->fMask & MIIM_STATE)
            it->state = mii->fState;
        if (mii->fMask & MIIM_ID)
            it->id = mii->wID;
        if (mii->fMask & MIIM_SUBMENU)
            it->sub = mii->hSubMenu;
        if (mii->fMask & MIIM_DATA)
            it->data = mii->dwItemData;
        // A null string pointer clears the text.
        if ((mii->fMask & (MIIM_STRING | MIIM_TYPE)) && !(it->type & (MFT_SEPARATOR | MFT_BITMAP)))
            it->text = mii->dwTypeData ? std::u16string(mii->dwTypeData) : std::u16string();
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) noexcept
{
    KvMenu::Item* it = FindItem(menu, id, (enable & MF_BYPOSITION) != 0);
    if (!it)
        return (UINT)-1;
    UINT old = it->state & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is zero, so enabling just clears both bits. The earlier bits are returned, and -1
    // means no such item.
    it->state = (it->state & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) noexcept
{
    KvMenu::Item* it = FindItem(menu, id, (check & MF_BYPOSITION) != 0);
    if (!it)
        return (DWORD)-1;
    DWORD old = it->state & MF_CHECKED;
    // MF_UNCHECKED is zero, so passing it clears the mark and leaves the other state bits alone.
    it->state = (it->state & ~(UINT)MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) noexcept
{
    if (!IsMenuHandle(menu))
        return FALSE;
    for (auto& it : menu->items)
        it.state &= ~(UINT)MF_DEFAULT;
    // -1 asks for no default, which the loop above has already done.
    if (item == (UINT)-1)
        return TRUE;
    KvMenu::Item* it = FindItem(menu, item, byPos != 0);
    if (!it)
        return FALSE;
    it->state |= MF_DEFAULT;
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) noexcept
{
    if (!IsMenuHandle(menu) || !Alive(owner))
        return FALSE;
    // Sent before an answer is taken, so the owner's handler can still add, enable or grey items
    // and the choice is judged on the result.
    if (!(flags & TPM_NONOTIFY)) {
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(owner, WM_INITMENUPOPUP, (WPARAM)menu, 0);
    }
    UINT cmd = 0;
    auto& q = PopupAnswers();
    // One answer is used per tracked menu, even if it turns out not to be selectable. An empty
    // queue counts as dismissing the menu.
    if (!q.empty()) {
        cmd = q.front();
        q.pop_front();
    }
    // Only an enabled command of this menu can be chosen.
    KvMenu::Item* it = cmd ? FindItem(menu, cmd, false) : nullptr;
    if (!it || (it->state & (MF_GRAYED | MF_DISABLED)))
        cmd = 0;
    try {
        kv::win::PopupMenuRecord record{x, y, flags, {}, cmd};
        // Logs only the top level: a sub-menu appears as one entry with id 0, and its contents are
        // not recorded.
        for (const KvMenu::Item& item : menu->items) {
            bool separator = (item.type & MFT_SEPARATOR) != 0;
            record.entries.push_back(kv::win::PopupMenuEntry{
                item.sub ? 0u : item.id, item.text, separator, !(item.state & (MF_GRAYED | MF_DISABLED)),
                (item.state & MF_CHECKED) != 0, item.sub != nullptr});
        }
        PopupLog().push_back(std::move(record));
    } catch (...) {
        // The log is for tests; a menu still tracks without it.
    }
    // The handlers called above may have destroyed the owner, so it is checked again.
    if (!(flags & TPM_NONOTIFY) && Alive(owner)) {
        SendMessageW(owner, WM_UNINITMENUPOPUP, (WPARAM)menu, 0);
        SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    // Here the result is the command itself, 0 for none, and no WM_COMMAND follows.
    if (flags & TPM_RETURNCMD)
        return (BOOL)cmd;
    // Posted rather than sent, so the command is handled after tracking has returned.
    if (cmd && Alive(owner) && !(flags & TPM_NONOTIFY))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) noexcept
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Tracking finishes within its own call, so there is no open menu to end.
BOOL EndMenu() noexcept { return TRUE; }

HACCEL CreateAcceleratorTableW(ACCEL* accels, int count) noexcept
{
    if (!accels || count <= 0)
        return nullptr;
    try {
        auto* a = new KvAccel();
        a->entries.assign(accels, accels + count);
        return a;
    } catch (...) {
        return nullptr;
    }
}

BOOL DestroyAcceleratorTable(HACCEL accel) noexcept
{
    // Deleting null does nothing, so a null handle simply returns FALSE.
    delete accel;
    return accel != nullptr;
}

int CopyAcceleratorTableW(HACCEL accel, ACCEL* dst, int count) noexcept
{
    if (!accel)
        return 0;
    // Without a destination the result is the number of entries.
    if (!dst)
        return (int)accel->entries.size();
    int n = std::min<int>(count, (int)accel->entries.size());
    std::copy(accel->entries.begin(), accel->entries.begin() + n, dst);
    return n;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) noexcept
{
    HRSRC r = FindResourceW(instance, name, RT_ACCELERATOR);
    if (!r)
        return nullptr;
    auto* a = static_cast<const ACCEL*>(LockResource(LoadResource(instance, r)));
    // Copied because the creation call takes a non-const pointer. An empty resource gives a count
    // of 0 and hence a null handle.
    std::vector<ACCEL> v(a, a + SizeofResource(instance, r) / sizeof(ACCEL));
    return CreateAcceleratorTableW(v.data(), (int)v.size());
}

int TranslateAcceleratorW(HWND hWnd, HACCEL accel, LPMSG msg) noexcept
{
    if (!accel || !msg || !Alive(hWnd))
        return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    // The high bit of the key state means the key is down.
    bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000,
         alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : accel->entries) {
        if (a.fVirt & FVIRTKEY) {
            if (!key || a.key != (WORD)msg->wParam)
                continue;
            // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
            if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
                ((a.fVirt & FALT) != 0) != alt)
                continue;
        } else {
            if (!chr || a.key != (WORD)msg->wParam)
                continue;
            // Shift and Ctrl are not compared, since they already shaped the character that
            // arrived.
            if (((a.fVirt & FALT) != 0) != alt)
                continue;
        }
        HMENU menu = GetMenu(hWnd);
        // A command that is absent from the menu, or a window without one, does not block the
        // shortcut.
        KvMenu::Item* it = menu ? FindItem(menu, a.cmd, false) : nullptr;
        if (it && (it->state & (MF_GRAYED | MF_DISABLED)))
            return 1;  // swallowed, but a disabled command is not sent
        // The high word 1 marks an accelerator, where a menu choice has 0: command 100 arrives as
        // 0x10064.
        SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // extern "C"

namespace kv::win {
// Answers are used first in, first out. Queueing 0 stands for dismissing the menu.
void QueuePopupMenuAnswer(UINT commandId) { kvw::PopupAnswers().push_back(commandId); }
// Refers to the live log, so later tracking adds to it and ResetMenus empties it.
const std::vector<PopupMenuRecord>& PopupMenuLog() { return kvw::PopupLog(); }
}  // namespace kv::win
