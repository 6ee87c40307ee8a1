/*
 * Keeps the check boxes of a tree view and a list of checked numbers in step. SubclassWindow puts
 * SubclassProc in front of the tree's own procedure and ties the object to the window through a
 * window property. A left click on a box goes through OnLButtonDown, which updates the item, its
 * descendants and, when switching on, its ancestors, and then reaches the tree as usual.
 * InsertChecked and UpdateCheckedList keep m_checked matching the boxes.
 */
#include "exchange/dialogs/CheckBoxTreeCtrl.h"

#include <kvwin/user.h>

#include <algorithm>

namespace osgard {

namespace {

constexpr const char16_t* kCheckBoxTreeProp = u"KvCheckBoxTree";

}  // namespace

// The const_cast only satisfies the structure's type, since the tree view copies the text on
// insertion. TVI_LAST keeps siblings in insertion order.
HTREEITEM TreeInsertItem(HWND tree, const char16_t* text, HTREEITEM parent)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Only the fields named in mask are applied, so callers pass 0 for the rest.
BOOL TreeSetItem(HTREEITEM item, UINT mask, HWND tree, UINT state, UINT stateMask, LPARAM lParam)
{
    TVITEMW tv{};
    tv.hItem = item;
    tv.mask = mask;
    tv.state = state;
    tv.stateMask = stateMask;
    tv.lParam = lParam;
    return BOOL(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
}

LPARAM TreeGetItemData(HWND tree, HTREEITEM item)
{
    TVITEMW tv{};
    tv.hItem = item;
    tv.mask = TVIF_PARAM;
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : 0;
}

// One object serves one tree: a null window or a second call returns false and changes nothing.
bool CCheckBoxTreeCtrl::SubclassWindow(HWND tree)
{
    if (!tree || m_tree)
        return false;
    m_tree = tree;
    // The property must be in place before the procedure is swapped, because SubclassProc finds
    // its object through it alone.
    SetPropW(tree, kCheckBoxTreeProp, this);
    m_treeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CCheckBoxTreeCtrl::SubclassProc)));
    return true;
}

void CCheckBoxTreeCtrl::UnsubclassWindow()
{
    if (!m_tree)
        return;
    // The tree may have been destroyed before this object, in which case only the members are
    // reset.
    if (IsWindow(m_tree)) {
        SetWindowLongPtrW(m_tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_treeProc));
        RemovePropW(m_tree, kCheckBoxTreeProp);
    }
    m_tree = nullptr;
    m_treeProc = nullptr;
}

// Appends without looking for duplicates, so it relies on each listed item having its own number.
HTREEITEM CCheckBoxTreeCtrl::InsertChecked(const char16_t* text, HTREEITEM parent, int number)
{
    HTREEITEM item = TreeInsertItem(m_tree, text, parent);
    if (!item)
        return nullptr;
    TreeSetItem(item, TVIF_PARAM, m_tree, 0, 0, number);
    TreeSetItem(item, TVIF_STATE, m_tree, kTreeBoxOn, kTreeBoxMask, 0);
    if (number != 0)
        m_checked.push_back(number);
    return item;
}

// Works by number, not by item handle. Adding a listed number or removing an absent one changes
// nothing.
void CCheckBoxTreeCtrl::UpdateCheckedList(HTREEITEM item, bool on)
{
    const int number = int(TreeGetItemData(m_tree, item));
    auto at = std::find(m_checked.begin(), m_checked.end(), number);
    if (on && at == m_checked.end())
        m_checked.push_back(number);
    else if (!on && at != m_checked.end())
        m_checked.erase(at);
}

// Covers item, its following siblings and everything below them. To change only what lies under an
// item, pass its first child; passing the item itself would also change its later siblings. A null
// item ends the recursion.
void CCheckBoxTreeCtrl::SetSubtreeState(HTREEITEM item, bool on)
{
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TreeSetItem(item, TVIF_STATE, m_tree, on ? kTreeBoxOn : kTreeBoxOff, kTreeBoxMask, 0);
        UpdateCheckedList(item, on);
        SetSubtreeState(reinterpret_cast<HTREEITEM>(
                            SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
                        on);
    }
}

void CCheckBoxTreeCtrl::OnLButtonDown(LPARAM lParam)
{
    TVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    SendMessageW(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Clicks on the label, the expand button or empty space leave the boxes and the list alone.
    if (!hit.hItem || !(hit.flags & TVHT_ONITEMSTATEICON))
        return;
    SendMessageW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
    TVITEMW tv{};
    tv.hItem = hit.hItem;
    tv.mask = TVIF_STATE;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // The state image index sits in bits 12 to 15: 0x1000 >> 12 is 1 (clear), 0x2000 >> 12 is 2
    // (checked).
    const bool wasOff = ((tv.state & TVIS_STATEIMAGEMASK) >> 12) == 1;
    // The tree's own handling of the click turns the box over.
    TreeSetItem(hit.hItem, TVIF_STATE, m_tree, wasOff ? kTreeBoxOff : kTreeBoxOn, kTreeBoxMask, 0);
    // The state after the tree has handled the click. A clear box (index 1) is still clear here,
    // yet it is listed as checked already.
    const bool on = wasOff;
    UpdateCheckedList(hit.hItem, on);
    SetSubtreeState(reinterpret_cast<HTREEITEM>(
                        SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hit.hItem))),
                    on);
    // Clearing an item leaves its ancestors checked, as other branches below them may still be on.
    if (!on)
        return;
    for (HTREEITEM parent = reinterpret_cast<HTREEITEM>(
             SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(hit.hItem)));
         parent; parent = reinterpret_cast<HTREEITEM>(
                     SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(parent)))) {
        TreeSetItem(parent, TVIF_STATE, m_tree, kTreeBoxOn, kTreeBoxMask, 0);
        // Ancestors with number 0 get their box checked but stay out of the list.
        if (TreeGetItemData(m_tree, parent) != 0)
            UpdateCheckedList(parent, true);
    }
}

LRESULT CCheckBoxTreeCtrl::SubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CCheckBoxTreeCtrl*>(GetPropW(tree, kCheckBoxTreeProp));
    if (!self)
        return DefWindowProcW(tree, message, wParam, lParam);
    const WNDPROC next = self->m_treeProc;
    // Runs before the message is passed on, because OnLButtonDown counts on the tree flipping the
    // clicked box afterwards.
    if (message == WM_LBUTTONDOWN)
        self->OnLButtonDown(lParam);
    return CallWindowProcW(next, tree, message, wParam, lParam);
}

}  // namespace osgard
