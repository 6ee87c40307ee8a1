// CCheckBoxTreeCtrl: a tree view whose check boxes carry down to every
// descendant and, when switched on, up to every ancestor, and the list of the
// checked items' numbers (their lParam). The tree functions insert and set
// items; the work-order dialogs use them too.
#pragma once

#include <kvwin/commctrl.h>

#include <vector>

namespace osgard {

// A text item as the last child of parent (TVI_ROOT for a top item).
HTREEITEM TreeInsertItem(HWND tree, const char16_t* text, HTREEITEM parent);
// One TVM_SETITEM: mask TVIF_STATE with state 0x2000 / mask 0xF000 checks the
// box (0x1000 clears it); mask TVIF_PARAM sets the item's number.
BOOL TreeSetItem(HTREEITEM item, UINT mask, HWND tree, UINT state, UINT stateMask, LPARAM lParam);
// The item's lParam; 0 when it cannot be read.
LPARAM TreeGetItemData(HWND tree, HTREEITEM item);

inline constexpr UINT kTreeBoxOn = 0x2000;
inline constexpr UINT kTreeBoxOff = 0x1000;
inline constexpr UINT kTreeBoxMask = 0xF000;

class CCheckBoxTreeCtrl {
public:
    CCheckBoxTreeCtrl() = default;
    ~CCheckBoxTreeCtrl() { UnsubclassWindow(); }
    CCheckBoxTreeCtrl(const CCheckBoxTreeCtrl&) = delete;
    CCheckBoxTreeCtrl& operator=(const CCheckBoxTreeCtrl&) = delete;

    bool SubclassWindow(HWND tree);
    void UnsubclassWindow();
    HWND Window() const { return m_tree; }

    // A new item checked, with its number appended to the list (number 0:
    // not listed).
    HTREEITEM InsertChecked(const char16_t* text, HTREEITEM parent, int number);

    void UpdateCheckedList(HTREEITEM item, bool on);
    void SetSubtreeState(HTREEITEM item, bool on);
    std::vector<int> GetCheckedItems() const { return m_checked; }

private:
    static LRESULT SubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(LPARAM lParam);

    HWND m_tree = nullptr;
    WNDPROC m_treeProc = nullptr;
    std::vector<int> m_checked;
};

}  // namespace osgard
