// The designer's shared helpers.
#include "designer/DesignerSupport.h"

#include "kit/PopupListChoice.h"

#include <kvwin/commctrl.h>

#include <algorithm>
#include <cstring>

namespace tavrin::designer {

// Moves counted COM arrays into vectors and wraps the messages of combo boxes and list boxes, so
// that callers handle both through a ListKind. AddEntry stores the caller's index as item data and
// SelectedIndex reads it back, so an entry still leads to its ID when its position differs from
// that index. SelectRemembered builds on Count and Select to restore a position after a refill.
std::vector<GUID> TakeIds(CAUUID& ids)
{
    std::vector<GUID> out;
    if (ids.pElems)
        out.assign(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    // With the pointer cleared after the free, a second call on the same array gives an empty
    // vector.
    ids = CAUUID{};
    return out;
}

std::vector<int> TakeIds(CAL& ids)
{
    std::vector<int> out;
    if (ids.pElems)
        out.assign(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    ids = CAL{};
    return out;
}

bool Contains(const std::vector<GUID>& ids, const GUID& id) noexcept
{
    return std::any_of(ids.begin(), ids.end(), [&id](const GUID& g) { return IsEqualGUID(g, id); });
}

int AddEntry(HWND list, ListKind kind, std::u16string_view text, size_t index) noexcept
{
    const std::u16string shown = kit::ThroughAnsi(text);
    const bool combo = kind == ListKind::Combo;
    const LRESULT at =
        SendMessageW(list, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // Covers both failures of the add messages, -1 for an error and -2 for lack of space.
    if (at < 0)
        return -1;
    SendMessageW(list, combo ? CB_SETITEMDATA : LB_SETITEMDATA, WPARAM(at), LPARAM(index));
    return int(at);
}

int SelectedPosition(HWND list, ListKind kind) noexcept
{
    return int(SendMessageW(list, kind == ListKind::Combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

int SelectedIndex(HWND list, ListKind kind) noexcept
{
    const int at = SelectedPosition(list, kind);
    if (at < 0)
        return -1;
    return int(SendMessageW(list, kind == ListKind::Combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(at), 0));
}

void Select(HWND list, ListKind kind, int position) noexcept
{
    SendMessageW(list, kind == ListKind::Combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(position), 0);
}

void Reset(HWND list, ListKind kind) noexcept
{
    SendMessageW(list, kind == ListKind::Combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}

int Count(HWND list, ListKind kind) noexcept
{
    return int(SendMessageW(list, kind == ListKind::Combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

void SelectRemembered(HWND list, ListKind kind, int remembered) noexcept
{
    const int count = Count(list, kind);
    // std::clamp needs an upper bound not below the lower one, so an empty list (0 - 1 = -1) must
    // leave here. With 3 entries, 7 becomes 2.
    if (count <= 0)
        return;
    Select(list, kind, std::clamp(remembered, 0, count - 1));
}

std::u16string WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One more unit for the terminator; the final resize cuts to what was copied, since the
    // reported length may exceed the text.
    std::u16string text(size_t(std::max(length, 0)) + 1, u'\0');
    const int got = GetWindowTextW(window, text.data(), int(text.size()));
    text.resize(size_t(std::max(got, 0)));
    return text;
}

}  // namespace tavrin::designer
