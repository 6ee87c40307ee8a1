// The tree view, with check boxes as state images 1 (off) and 2 (on).
#include "common.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

// Keeps a tree of items for one window and answers its messages, mouse and keys. The live map owns
// the items, while parent, children and roots link them by plain handles. Rows are not stored:
// Visible walks the expanded branches, and scrolling, keys and hit tests work with positions in
// that list. Select, Expand and DeleteSubtree notify the owner in the middle of their work, and
// its handler may delete items or the window itself, which is why Alive and Valid are tested again
// before they go on.
struct KvTreeItem {
    HTREEITEM parent = nullptr;
    std::vector<HTREEITEM> children;
    std::u16string text;
    bool textCallback = false;
    UINT state = 0;
    int image = 0, selectedImage = 0;
    int childrenFlag = 0;  // cChildren as set by the owner (I_CHILDRENCALLBACK: ask)
    LPARAM param = 0;
};

namespace kvw {

namespace {

// Parts sets aside this width for the state icon and again for the image, without asking the image
// lists for theirs.
constexpr int kIconWidth = 16;

struct TreeState : Control {
    // A handle is the address of its KvTreeItem, so erasing an entry frees the item. By then no
    // list, caret, dropHilite or pressedBox may still hold the handle; DeleteSubtree clears them.
    std::unordered_map<HTREEITEM, std::unique_ptr<KvTreeItem>> live;  // owns the items
    std::vector<HTREEITEM> roots;
    HTREEITEM caret = nullptr, dropHilite = nullptr;
    int top = 0;  // index of the first shown row among the visible items
    // Width of one level; TVM_SETINDENT keeps it at 4 or more.
    int indent = 19;
    HIMAGELIST normal = nullptr, stateList = nullptr;
    // A press on a check box, toggled when the button comes up on the same box.
    HTREEITEM pressedBox = nullptr;
    ~TreeState() override = default;
};

TreeState* Tree(HWND h) { return EnsureCtl<TreeState>(h); }

// Looks the handle up without following it, so it can be asked about an item that is already
// freed.
bool Valid(TreeState& t, HTREEITEM it) { return it && t.live.count(it) != 0; }

// Returns the list itself, so callers can insert into it or erase from it. A null parent marks an
// item of the top level.
std::vector<HTREEITEM>& Siblings(TreeState& t, HTREEITEM it)
{
    return it->parent ? it->parent->children : t.roots;
}

// Counts the ancestors: 0 for a top-level item.
int Level(HTREEITEM it)
{
    int n = 0;
    for (HTREEITEM p = it->parent; p; p = p->parent)
        ++n;
    return n;
}

// Puts a parent before its children, which is the order of the rows. A collapsed item hides its
// whole branch, even where items inside it are marked expanded.
void CollectVisible(const std::vector<HTREEITEM>& items, std::vector<HTREEITEM>& out)
{
    for (HTREEITEM it : items) {
        out.push_back(it);
        if (it->state & TVIS_EXPANDED)
            CollectVisible(it->children, out);
    }
}

// Visible here means not hidden by a collapsed ancestor; rows scrolled out of the window are
// included. The list is built anew at each call, so a row number holds until something is
// inserted, deleted, expanded or collapsed.
std::vector<HTREEITEM> Visible(TreeState& t)
{
    std::vector<HTREEITEM> out;
    CollectVisible(t.roots, out);
    return out;
}

bool CheckBoxes(HWND h) { return (h->style & TVS_CHECKBOXES) != 0; }
// A state image index of 0 means no icon, even with check boxes on.
bool HasStateIcon(HWND h, TreeState& t, HTREEITEM it)
{
    return (CheckBoxes(h) || t.stateList) && (it->state & TVIS_STATEIMAGEMASK) != 0;
}

// Items in the tree settle the question; without them the owner's flag does, or its answer to a
// callback. An item can thus count as having children before any are inserted, which lets the
// owner fill the branch when TVN_ITEMEXPANDING arrives.
bool HasChildren(HWND h, HTREEITEM it)
{
    if (!it->children.empty())
        return true;
    if (it->childrenFlag == I_CHILDRENCALLBACK) {
        NMTVDISPINFOW di{};
        di.item.mask = TVIF_CHILDREN;
        di.item.hItem = it;
        di.item.lParam = it->param;
        Notify(h, TVN_GETDISPINFOW, &di.hdr);
        return di.item.cChildren != 0;
    }
    return it->childrenFlag != 0;
}

std::u16string TextOf(HWND h, HTREEITEM it)
{
    if (!it->textCallback)
        return it->text;
    // The owner may write into this buffer or point pszText at a string of its own, so the result
    // is read through pszText. The buffer holds 259 characters and a terminator, which is put in
    // again after the call.
    char16_t buf[260] = {};
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = it;
    di.item.pszText = buf;
    di.item.cchTextMax = 260;
    di.item.lParam = it->param;
    Notify(h, TVN_GETDISPINFOW, &di.hdr);
    buf[259] = 0;
    return di.item.pszText ? std::u16string(di.item.pszText) : std::u16string();
}

// Horizontal parts of a row: indent, state icon, image, label.
struct RowParts {
    int indentEnd, stateEnd, iconEnd, labelEnd;
};

// Each part ends where the next begins, and a missing part has no width. For level 2 with an
// indent of 19, a check box, no image list and a text 50 wide, the ends are 38, 54, 54 and 108.
RowParts Parts(HWND h, TreeState& t, HTREEITEM it)
{
    // Lines at the root move every row one level in, which gives top-level items room for a
    // button.
    int level = Level(it) + ((h->style & TVS_LINESATROOT) ? 1 : 0);
    RowParts p{};
    p.indentEnd = level * t.indent;
    p.stateEnd = p.indentEnd + (HasStateIcon(h, t, it) ? kIconWidth : 0);
    p.iconEnd = p.stateEnd + (t.normal ? kIconWidth : 0);
    std::u16string text = TextOf(h, it);
    SIZE ext = KvTextExtent(nullptr, h->font, text.c_str(), (int)text.size());
    p.labelEnd = p.iconEnd + ext.cx + 4;
    return p;
}

// A position in the whole visible list, not counted from top; -1 when a collapsed ancestor hides
// the item.
int RowOf(TreeState& t, HTREEITEM it)
{
    auto v = Visible(t);
    auto pos = std::find(v.begin(), v.end(), it);
    return pos == v.end() ? -1 : (int)(pos - v.begin());
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// The text is not filled in, and the mask does not announce it.
void FillItem(HWND h, HTREEITEM it, TVITEMW& out)
{
    out.hItem = it;
    out.state = it->state;
    out.stateMask = 0xFFFF;
    out.lParam = it->param;
    out.iImage = it->image;
    out.iSelectedImage = it->selectedImage;
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
}

// Moves the caret (TVGN_CARET); the owner may refuse with TVN_SELCHANGING.
bool Select(HWND h, TreeState& t, HTREEITEM it, UINT action)
{
    // No notification goes out when the caret stays where it is, and that includes null to null.
    if (it == t.caret)
        return true;
    NMTREEVIEWW nm{};
    nm.action = action;
    if (t.caret)
        FillItem(h, t.caret, nm.itemOld);
    if (it)
        FillItem(h, it, nm.itemNew);
    if (Notify(h, TVN_SELCHANGINGW, &nm.hdr))
        return false;
    // The owner may have deleted the new item while it was asked.
    if (!Alive(h) || (it && !Valid(t, it)))
        return false;
    if (t.caret && Valid(t, t.caret))
        t.caret->state &= ~TVIS_SELECTED;
    t.caret = it;
    if (it) {
        it->state |= TVIS_SELECTED;
        // Opens the ancestors so that the new caret has a row. The bit is set directly, so no
        // expand notifications go out for them.
        for (HTREEITEM p = it->parent; p; p = p->parent)
            p->state |= TVIS_EXPANDED;
        // Filled again, because the first copy was made before the item was marked as selected.
        FillItem(h, it, nm.itemNew);
    }
    // The copy dates from before the change; without this the owner would be told that the old
    // item is still selected.
    if (nm.itemOld.hItem)
        nm.itemOld.state &= ~TVIS_SELECTED;
    Notify(h, TVN_SELCHANGEDW, &nm.hdr);
    Redraw(h);
    return true;
}

// Expands, collapses or toggles; `notify` is false for a repeated TVM_EXPAND
// on an item that was expanded once, which Windows answers silently.
bool Expand(HWND h, TreeState& t, HTREEITEM it, UINT code, UINT action, bool byMessage)
{
    // TVE_TOGGLE is the collapse bit (1) and the expand bit (2) together, so the mask keeps the
    // action and drops other flags such as TVE_COLLAPSERESET.
    UINT op = code & TVE_TOGGLE;
    bool expanded = (it->state & TVIS_EXPANDED) != 0;
    if (op == TVE_TOGGLE)
        op = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (op == 0)
        return FALSE;
    // Stops an item without children from being marked as expanded; a collapse needs no such test.
    if (op == TVE_EXPAND && !HasChildren(h, it))
        return false;
    bool quiet = byMessage && (it->state & TVIS_EXPANDEDONCE) && op == TVE_EXPAND;
    // The second condition holds when the state is about to change, so expanding an open item or
    // collapsing a closed one sends nothing.
    if (!quiet && (op == TVE_EXPAND) != expanded) {
        NMTREEVIEWW nm{};
        nm.action = op;
        FillItem(h, it, nm.itemNew);
        if (Notify(h, TVN_ITEMEXPANDINGW, &nm.hdr))
            return false;
        if (!Alive(h) || !Valid(t, it))
            return false;
    }
    if (op == TVE_EXPAND) {
        it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        it->state &= ~TVIS_EXPANDED;
        // A collapsed caret moves up to the item that hides it.
        for (HTREEITEM p = t.caret ? t.caret->parent : nullptr; p; p = p->parent)
            if (p == it) {
                Select(h, t, it, action);
                break;
            }
    }
    // `expanded` still holds the state from before the change, so this test gives the same answer
    // as the one above and each accepted TVN_ITEMEXPANDING is matched here.
    if (!quiet && (op == TVE_EXPAND) != expanded) {
        NMTREEVIEWW nm{};
        nm.action = op;
        FillItem(h, it, nm.itemNew);
        Notify(h, TVN_ITEMEXPANDEDW, &nm.hdr);
    }
    Redraw(h);
    return true;
}

// Takes the item out of its parent's list; live still owns it.
void Unlink(TreeState& t, HTREEITEM it)
{
    auto& sib = Siblings(t, it);
    sib.erase(std::remove(sib.begin(), sib.end(), it), sib.end());
}

// Works from the leaves up: the owner hears of the children before their parent, and the parent
// still exists while they go.
void DeleteSubtree(HWND h, TreeState& t, HTREEITEM it)
{
    // A copy, because each deleted child takes itself out of the original list.
    auto kids = it->children;
    for (HTREEITEM c : kids)
        if (Alive(h) && Valid(t, c))  // the owner may delete items as it hears of others
            DeleteSubtree(h, t, c);
    if (!Alive(h) || !Valid(t, it))
        return;
    NMTREEVIEWW nm{};
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = it;
    nm.itemOld.lParam = it->param;
    // Sent while the item is still in the tree, so the owner can ask about it in its handler. The
    // test after it covers a handler that deletes the item itself.
    Notify(h, TVN_DELETEITEMW, &nm.hdr);
    if (!Alive(h) || !Valid(t, it))
        return;
    // From here to the erase no owner code runs, so every reference to the item goes before its
    // memory does.
    Unlink(t, it);
    if (t.caret == it)
        t.caret = nullptr;
    if (t.dropHilite == it)
        t.dropHilite = nullptr;
    if (t.pressedBox == it)
        t.pressedBox = nullptr;
    t.live.erase(it);
}

// Null and TVI_ROOT empty the whole tree. For a single item the caret leaves the branch first, so
// the owner hears of the new selection before the deletions.
bool Delete(HWND h, TreeState& t, HTREEITEM it)
{
    if (!it || it == TVI_ROOT) {
        auto roots = t.roots;
        for (HTREEITEM r : roots)
            if (Alive(h) && Valid(t, r))
                DeleteSubtree(h, t, r);
        t.top = 0;
        Redraw(h);
        return true;
    }
    if (!Valid(t, it))
        return false;
    // The caret inside the deleted branch goes to a neighbour first, as the
    // user sees it: the next sibling, else the previous one, else the parent.
    HTREEITEM successor = nullptr;
    bool caretInside = false;
    // Starts at the caret itself, so a caret on the deleted item counts as inside.
    for (HTREEITEM p = t.caret; p; p = p->parent)
        if (p == it)
            caretInside = true;
    if (caretInside) {
        auto& sib = Siblings(t, it);
        auto pos = std::find(sib.begin(), sib.end(), it);
        // With siblings A, B and C, deleting B picks C and deleting C picks B. An only child picks
        // its parent, and an only top-level item picks null.
        if (pos + 1 != sib.end())
            successor = *(pos + 1);
        else if (pos != sib.begin())
            successor = *(pos - 1);
        else
            successor = it->parent;
        // If the owner refuses the neighbour, an empty caret is tried.
        if (!Select(h, t, successor, TVC_UNKNOWN))
            Select(h, t, nullptr, TVC_UNKNOWN);
        // The item may already be gone through the owner's handlers; that counts as success as
        // long as the control is still there.
        if (!Alive(h) || !Valid(t, it))
            return Alive(h);
        // The owner refused both: the caret dies with the branch.
    }
    DeleteSubtree(h, t, it);
    if (Alive(h)) {
        int n = (int)Visible(t).size();
        // Keeps top inside the shorter list: with top at 8 and 5 rows left it becomes 4, and an
        // empty tree gives 0.
        t.top = std::clamp(t.top, 0, std::max(0, n - 1));
        Redraw(h);
    }
    return true;
}

// Takes the fields that src.mask names and leaves the others, which lets Insert and TVM_SETITEM
// share it.
void ApplyItem(HWND h, TreeState& t, HTREEITEM it, const TVITEMW& src)
{
    if (src.mask & TVIF_TEXT) {
        it->textCallback = src.pszText == LPSTR_TEXTCALLBACKW;
        it->text = it->textCallback || !src.pszText ? std::u16string() : std::u16string(src.pszText);
    }
    if (src.mask & TVIF_IMAGE)
        it->image = src.iImage;
    if (src.mask & TVIF_SELECTEDIMAGE)
        it->selectedImage = src.iSelectedImage;
    if (src.mask & TVIF_PARAM)
        it->param = src.lParam;
    if (src.mask & TVIF_CHILDREN)
        it->childrenFlag = src.cChildren;
    if (src.mask & TVIF_STATE) {
        // Selection belongs to TVM_SELECTITEM; everything else is the caller's.
        UINT mask = src.stateMask & ~(UINT)TVIS_SELECTED;
        // Bits outside the mask stay: state 0x1020 with a mask of 0xF000 and a new state of 0x2000
        // becomes 0x2020.
        it->state = (it->state & ~mask) | (src.state & mask);
    }
}

HTREEITEM Insert(HWND h, TreeState& t, const TVINSERTSTRUCTW& ins)
{
    HTREEITEM parent = ins.hParent == TVI_ROOT ? nullptr : ins.hParent;
    if (parent && !Valid(t, parent))
        return nullptr;
    auto& sib = parent ? parent->children : t.roots;
    HTREEITEM after = ins.hInsertAfter;
    // Owns the item until live takes it over, so the return for an unknown hInsertAfter frees it.
    // The item enters the sibling list after that point, when its place is known.
    auto node = std::make_unique<KvTreeItem>();
    HTREEITEM it = node.get();
    it->parent = parent;
    // Comes before ApplyItem, so a state image given by the caller replaces the empty box.
    if (CheckBoxes(h))
        it->state = INDEXTOSTATEIMAGEMASK(1);
    ApplyItem(h, t, it, ins.item);
    // The end of the list, which serves for TVI_LAST and for a null hInsertAfter.
    size_t pos = sib.size();
    if (after == TVI_FIRST) {
        pos = 0;
    } else if (after == TVI_SORT) {
        std::u16string key = TextOf(h, it);
        pos = 0;
        // Passes equal texts too, so items with the same text stay in the order they were
        // inserted. The result is sorted if the siblings already were.
        while (pos < sib.size() && kv::CompareNoCase(TextOf(h, sib[pos]), key) <= 0)
            ++pos;
    } else if (after && after != TVI_LAST) {
        auto f = std::find(sib.begin(), sib.end(), after);
        if (f == sib.end())
            return nullptr;
        pos = (size_t)(f - sib.begin()) + 1;
    }
    sib.insert(sib.begin() + (ptrdiff_t)pos, it);
    t.live.emplace(it, std::move(node));
    Redraw(h);
    return it;
}

HTREEITEM NextItem(HWND h, TreeState& t, UINT code, HTREEITEM it)
{
    auto sibStep = [&](int step) -> HTREEITEM {
        if (!Valid(t, it))
            return nullptr;
        auto& sib = Siblings(t, it);
        // The position is signed: a step back from the first sibling gives -1 and so null, rather
        // than wrapping round.
        auto pos = std::find(sib.begin(), sib.end(), it) - sib.begin() + step;
        return pos >= 0 && pos < (ptrdiff_t)sib.size() ? sib[(size_t)pos] : nullptr;
    };
    switch (code) {
    case TVGN_ROOT: return t.roots.empty() ? nullptr : t.roots.front();
    case TVGN_NEXT: return sibStep(1);
    case TVGN_PREVIOUS: return sibStep(-1);
    case TVGN_PARENT: return Valid(t, it) ? it->parent : nullptr;
    case TVGN_CHILD:
        if (!it || it == TVI_ROOT)
            return t.roots.empty() ? nullptr : t.roots.front();
        return Valid(t, it) && !it->children.empty() ? it->children.front() : nullptr;
    case TVGN_CARET: return t.caret;
    case TVGN_DROPHILITE: return t.dropHilite;
    case TVGN_FIRSTVISIBLE: {
        auto v = Visible(t);
        return t.top < (int)v.size() ? v[(size_t)t.top] : nullptr;
    }
    // The last row of the whole list, which may lie below the window's edge.
    case TVGN_LASTVISIBLE: {
        auto v = Visible(t);
        return v.empty() ? nullptr : v.back();
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        if (!Valid(t, it))
            return nullptr;
        auto v = Visible(t);
        auto pos = std::find(v.begin(), v.end(), it);
        if (pos == v.end())
            return nullptr;
        if (code == TVGN_NEXTVISIBLE)
            return pos + 1 == v.end() ? nullptr : *(pos + 1);
        return pos == v.begin() ? nullptr : *(pos - 1);
    }
    }
    return nullptr;
}

// Counts whole rows: a height of 100 with rows of 16 gives 6. The minimum of 1 keeps the page keys
// moving in a window lower than a row.
int RowsPerPage(HWND h)
{
    RECT cr = ClientRectOf(h);
    return std::max(1, (int)cr.bottom / RowHeight());
}

// Opens closed ancestors, then scrolls no further than needed. With top at 0 and 10 rows to a
// page, row 12 moves top to 3 and becomes the last row shown.
void EnsureVisible(HWND h, TreeState& t, HTREEITEM it)
{
    for (HTREEITEM p = it->parent; p; p = p->parent)
        if (!(p->state & TVIS_EXPANDED))
            Expand(h, t, p, TVE_EXPAND, TVC_UNKNOWN, false);
    // Still -1 if an ancestor stayed closed, for instance because the owner refused to expand it.
    int row = RowOf(t, it);
    if (row < 0)
        return;
    int per = RowsPerPage(h);
    if (row < t.top)
        t.top = row;
    else if (row >= t.top + per)
        t.top = row - per + 1;
    Redraw(h);
}

void HitTest(HWND h, TreeState& t, TVHITTESTINFO& ht)
{
    RECT cr = ClientRectOf(h);
    ht.hItem = nullptr;
    ht.flags = 0;
    POINT pt = ht.pt;
    if (pt.y < 0)
        ht.flags |= TVHT_ABOVE;
    if (pt.y >= cr.bottom)
        ht.flags |= TVHT_BELOW;
    if (pt.x < 0)
        ht.flags |= TVHT_TOLEFT;
    if (pt.x >= cr.right)
        ht.flags |= TVHT_TORIGHT;
    // A point outside the client area gets no item. It may carry two flags, such as above and to
    // the left.
    if (ht.flags)
        return;
    auto v = Visible(t);
    // With top at 5 and rows of 16, a y of 40 falls on row 7.
    int row = t.top + pt.y / RowHeight();
    if (row >= (int)v.size()) {
        ht.flags = TVHT_NOWHERE;
        return;
    }
    HTREEITEM it = v[(size_t)row];
    ht.hItem = it;
    RowParts p = Parts(h, t, it);
    if (pt.x < p.indentEnd) {
        // The button takes the last indent step before the row's content: x from 19 to 37 when
        // indentEnd is 38 and the indent 19. Top-level items have one only with TVS_LINESATROOT,
        // since without it they have no indent to hold it.
        bool button = (h->style & TVS_HASBUTTONS) && pt.x >= p.indentEnd - t.indent && HasChildren(h, it) &&
                      (it->parent || (h->style & TVS_LINESATROOT));
        ht.flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (pt.x < p.stateEnd) {
        ht.flags = TVHT_ONITEMSTATEICON;
    } else if (pt.x < p.iconEnd) {
        ht.flags = TVHT_ONITEMICON;
    } else if (pt.x < p.labelEnd) {
        ht.flags = TVHT_ONITEMLABEL;
    } else {
        ht.flags = TVHT_ONITEMRIGHT;
    }
}

// The check box goes round its images: off (1) -> on (2) -> off.
void ToggleBox(HWND h, TreeState& t, HTREEITEM it)
{
    // The image index sits in bits 12 to 15; 0 means the item has no box, and it gets none here.
    UINT idx = (it->state & TVIS_STATEIMAGEMASK) >> 12;
    if (idx == 0)
        return;
    // 1 % 2 + 1 is 2 and 2 % 2 + 1 is 1; an index of 3 goes to 2.
    idx = idx % 2 + 1;
    it->state = (it->state & ~(UINT)TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(idx);
    Redraw(h);
}

// Clamping lets callers pass rows beyond either end, so a page down near the bottom lands on the
// last row. The handle is tested again after Select, since the list is from before the owner was
// notified.
void SetRow(HWND h, TreeState& t, int row, UINT action)
{
    auto v = Visible(t);
    if (v.empty())
        return;
    row = std::clamp(row, 0, (int)v.size() - 1);
    if (Select(h, t, v[(size_t)row], action) && Alive(h) && Valid(t, v[(size_t)row]))
        EnsureVisible(h, t, v[(size_t)row]);
}

void OnKey(HWND h, TreeState& t, WPARAM vk)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = (WORD)vk;
    // The owner hears of the key first and its answer is not used. Rows are read afterwards,
    // because its handler may change the tree.
    Notify(h, TVN_KEYDOWN, &kd.hdr);
    if (!Alive(h))
        return;
    auto v = Visible(t);
    if (v.empty())
        return;
    HTREEITEM cur = Valid(t, t.caret) ? t.caret : nullptr;
    // Without a caret the row is -1, so the down key goes to row 0; the up key is sent there
    // explicitly.
    int row = cur ? RowOf(t, cur) : -1;
    int per = RowsPerPage(h);
    switch (vk) {
    case VK_UP: SetRow(h, t, row < 0 ? 0 : row - 1, TVC_BYKEYBOARD); break;
    case VK_DOWN: SetRow(h, t, row + 1, TVC_BYKEYBOARD); break;
    case VK_HOME: SetRow(h, t, 0, TVC_BYKEYBOARD); break;
    case VK_END: SetRow(h, t, (int)v.size() - 1, TVC_BYKEYBOARD); break;
    case VK_PRIOR: SetRow(h, t, std::max(0, row - per), TVC_BYKEYBOARD); break;
    case VK_NEXT: SetRow(h, t, row + per, TVC_BYKEYBOARD); break;
    // The first press closes an open item, and the next one goes to its parent.
    case VK_LEFT:
        if (!cur)
            break;
        if (cur->state & TVIS_EXPANDED)
            Expand(h, t, cur, TVE_COLLAPSE, TVC_BYKEYBOARD, false);
        else if (cur->parent)
            SetRow(h, t, RowOf(t, cur->parent), TVC_BYKEYBOARD);
        break;
    // The first press opens the item, and the next one goes to its first child, which is the row
    // right below.
    case VK_RIGHT:
        if (!cur)
            break;
        if (!(cur->state & TVIS_EXPANDED))
            Expand(h, t, cur, TVE_EXPAND, TVC_BYKEYBOARD, false);
        else if (!cur->children.empty())
            SetRow(h, t, row + 1, TVC_BYKEYBOARD);
        break;
    case VK_ADD:
        if (cur)
            Expand(h, t, cur, TVE_EXPAND, TVC_BYKEYBOARD, false);
        break;
    case VK_SUBTRACT:
        if (cur)
            Expand(h, t, cur, TVE_COLLAPSE, TVC_BYKEYBOARD, false);
        break;
    case VK_SPACE:
        if (cur && CheckBoxes(h))
            ToggleBox(h, t, cur);
        break;
    case VK_RETURN: {
        NMHDR nm{};
        Notify(h, NM_RETURN, &nm);
        break;
    }
    }
}

}  // namespace

LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TreeState* t = Tree(h);
    if (!t)
        return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: return DefWindowProcW(h, msg, wParam, lParam);
    case TVM_INSERTITEMW: {
        auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        return ins ? (LRESULT)Insert(h, *t, *ins) : 0;
    }
    case TVM_DELETEITEM: return Delete(h, *t, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETITEMW: {
        auto* out = reinterpret_cast<TVITEMW*>(lParam);
        if (!out || !Valid(*t, out->hItem))
            return FALSE;
        HTREEITEM it = out->hItem;
        if (out->mask & TVIF_TEXT)
            CopyOut(TextOf(h, it), out->pszText, out->cchTextMax);
        // A zero stateMask asks for the whole low 16 bits.
        if (out->mask & TVIF_STATE)
            out->state = it->state & (out->stateMask ? out->stateMask : 0xFFFFu);
        if (out->mask & TVIF_PARAM)
            out->lParam = it->param;
        if (out->mask & TVIF_IMAGE)
            out->iImage = it->image;
        if (out->mask & TVIF_SELECTEDIMAGE)
            out->iSelectedImage = it->selectedImage;
        if (out->mask & TVIF_CHILDREN)
            out->cChildren = HasChildren(h, it) ? 1 : 0;
        return TRUE;
    }
    case TVM_SETITEMW: {
        auto* src = reinterpret_cast<const TVITEMW*>(lParam);
        if (!src || !Valid(*t, src->hItem))
            return FALSE;
        ApplyItem(h, *t, src->hItem, *src);
        Redraw(h);
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        auto it = reinterpret_cast<HTREEITEM>(wParam);
        return Valid(*t, it) ? (LRESULT)(it->state & (UINT)lParam) : 0;
    }
    case TVM_GETNEXTITEM: return (LRESULT)NextItem(h, *t, (UINT)wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETCOUNT: return (LRESULT)t->live.size();
    case TVM_GETVISIBLECOUNT: return RowsPerPage(h);
    case TVM_EXPAND: {
        auto it = reinterpret_cast<HTREEITEM>(lParam);
        if (!Valid(*t, it))
            return FALSE;
        // Besides collapsing, this deletes the children and clears TVIS_EXPANDEDONCE, so the next
        // TVM_EXPAND notifies again and the owner can fill the branch anew.
        if (wParam & TVE_COLLAPSERESET) {
            Expand(h, *t, it, TVE_COLLAPSE, TVC_UNKNOWN, true);
            auto kids = it->children;
            for (HTREEITEM c : kids)
                if (Alive(h) && Valid(*t, c))
                    Delete(h, *t, c);
            if (Alive(h) && Valid(*t, it))
                it->state &= ~(UINT)TVIS_EXPANDEDONCE;
            return TRUE;
        }
        return Expand(h, *t, it, (UINT)wParam, TVC_UNKNOWN, true);
    }
    case TVM_SELECTITEM: {
        auto it = reinterpret_cast<HTREEITEM>(lParam);
        // Null is accepted, as it clears the caret or the drop mark.
        if (it && !Valid(*t, it))
            return FALSE;
        switch (wParam) {
        case TVGN_CARET:
            if (!Select(h, *t, it, TVC_UNKNOWN))
                return FALSE;
            if (it && Alive(h) && Valid(*t, it))
                EnsureVisible(h, *t, it);
            return TRUE;
        case TVGN_DROPHILITE:
            // Takes the mark off the previous target first, so two items are not highlighted at
            // once.
            if (t->dropHilite)
                t->dropHilite->state &= ~(UINT)TVIS_DROPHILITED;
            t->dropHilite = it;
            if (it)
                it->state |= TVIS_DROPHILITED;
            Redraw(h);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            if (!it)
                return FALSE;
            // Opens the ancestors first, because a hidden item has no row; top is then set to the
            // item's own row, even if it was already in view.
            EnsureVisible(h, *t, it);
            t->top = std::max(0, RowOf(*t, it));
            return TRUE;
        }
        }
        return FALSE;
    }
    case TVM_ENSUREVISIBLE: {
        auto it = reinterpret_cast<HTREEITEM>(lParam);
        if (!Valid(*t, it))
            return FALSE;
        EnsureVisible(h, *t, it);
        return TRUE;
    }
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!ht)
            return 0;
        HitTest(h, *t, *ht);
        return (LRESULT)ht->hItem;
    }
    case TVM_GETITEMRECT: {
        // In: the item's handle in the rectangle's place.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        HTREEITEM it;
        // Copied bytewise, because the caller's memory is a RECT and need not be aligned for a
        // handle.
        std::memcpy(&it, r, sizeof it);
        if (!Valid(*t, it))
            return FALSE;
        int row = RowOf(*t, it);
        if (row < 0)
            return FALSE;
        // Negative for rows above the window: row 2 with top at 5 and rows of 16 gives -48.
        int y = (row - t->top) * RowHeight();
        RECT cr = ClientRectOf(h);
        // A non-zero wParam asks for the label alone, otherwise for the full width of the row.
        if (wParam) {
            RowParts p = Parts(h, *t, it);
            *r = RECT{p.iconEnd, y, p.labelEnd, y + RowHeight()};
        } else {
            *r = RECT{0, y, cr.right, y + RowHeight()};
        }
        return TRUE;
    }
    case TVM_GETINDENT: return t->indent;
    case TVM_SETINDENT:
        t->indent = std::max(4, (int)wParam);
        Redraw(h);
        return 0;
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? t->stateList : t->normal;
        // The old list goes back to the caller and is not destroyed here.
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        Redraw(h);
        return (LRESULT)old;
    }
    case TVM_GETIMAGELIST: return (LRESULT)(wParam == TVSIL_STATE ? t->stateList : t->normal);
    case TVM_SORTCHILDREN: {
        auto parent = reinterpret_cast<HTREEITEM>(lParam);
        auto& kids = !parent || parent == TVI_ROOT ? t->roots : parent->children;
        if (parent && parent != TVI_ROOT && !Valid(*t, parent))
            return FALSE;
        // Sorts the direct children and leaves deeper levels alone; items with equal texts keep
        // their order.
        std::stable_sort(kids.begin(), kids.end(), [&](HTREEITEM a, HTREEITEM b) {
            return kv::CompareNoCase(TextOf(h, a), TextOf(h, b)) < 0;
        });
        Redraw(h);
        return TRUE;
    }
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: Redraw(h); return (LRESULT)-1;
    case WM_STYLECHANGED:
        // Check boxes switched on give every item an empty box.
        if (wParam == (WPARAM)GWL_STYLE) {
            auto* ss = reinterpret_cast<const STYLESTRUCT*>(lParam);
            if (ss && (ss->styleNew & TVS_CHECKBOXES) && !(ss->styleOld & TVS_CHECKBOXES))
                for (auto& [it, node] : t->live)
                    if (!(it->state & TVIS_STATEIMAGEMASK))
                        it->state |= INDEXTOSTATEIMAGEMASK(1);
            Redraw(h);
        }
        return 0;
    case WM_PAINT: PaintTreeView(h); return 0;
    // Keeps a dialog from using the arrow keys to move the focus away.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        // Moving the focus notifies the owner, whose handler may destroy the control.
        if (!Alive(h))
            return 0;
        TVHITTESTINFO ht{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
        HitTest(h, *t, ht);
        t->pressedBox = nullptr;
        if (!ht.hItem)
            return 0;
        if (ht.flags & TVHT_ONITEMBUTTON)
            Expand(h, *t, ht.hItem, TVE_TOGGLE, TVC_BYMOUSE, false);
        else if (ht.flags & TVHT_ONITEMSTATEICON)
            t->pressedBox = ht.hItem;
        else if (ht.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL) ||
                 ((h->style & TVS_FULLROWSELECT) && (ht.flags & (TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))))
            Select(h, *t, ht.hItem, TVC_BYMOUSE);
        return 0;
    }
    case WM_LBUTTONUP: {
        // Taken and cleared at once, so no early return below leaves a stale press for a later
        // click.
        HTREEITEM pressed = t->pressedBox;
        t->pressedBox = nullptr;
        NMHDR nm{};
        // A non-zero answer to NM_CLICK keeps the control's own handling out.
        if (Notify(h, NM_CLICK, &nm) || !Alive(h))
            return 0;
        if (!pressed || !Valid(*t, pressed) || !CheckBoxes(h))
            return 0;
        TVHITTESTINFO ht{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
        // Tested again where the button came up, so sliding off the box before releasing cancels
        // the toggle.
        HitTest(h, *t, ht);
        if (ht.hItem == pressed && (ht.flags & TVHT_ONITEMSTATEICON))
            ToggleBox(h, *t, pressed);
        return 0;
    }
    // The second press of a quick pair arrives as this message and not as WM_LBUTTONDOWN, so
    // pressedBox stays null and the box is toggled here. Two fast clicks thus toggle it twice.
    case WM_LBUTTONDBLCLK: {
        NMHDR nm{};
        if (Notify(h, NM_DBLCLK, &nm) || !Alive(h))
            return 0;
        TVHITTESTINFO ht{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
        HitTest(h, *t, ht);
        if (ht.hItem && (ht.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)))
            Expand(h, *t, ht.hItem, TVE_TOGGLE, TVC_BYMOUSE, false);
        else if (ht.hItem && (ht.flags & TVHT_ONITEMSTATEICON) && CheckBoxes(h))
            ToggleBox(h, *t, ht.hItem);
        return 0;
    }
    case WM_RBUTTONDOWN: SetFocus(h); return 0;
    case WM_RBUTTONUP: {
        NMHDR nm{};
        if (Notify(h, NM_RCLICK, &nm) || !Alive(h))
            return 0;
        // The default handling turns the release into WM_CONTEXTMENU; a non-zero answer to
        // NM_RCLICK suppresses that.
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_KEYDOWN: OnKey(h, *t, wParam); return 0;
    case WM_SETFOCUS: {
        NMHDR nm{};
        Notify(h, NM_SETFOCUS, &nm);
        return 0;
    }
    case WM_KILLFOCUS: {
        NMHDR nm{};
        Notify(h, NM_KILLFOCUS, &nm);
        return 0;
    }
    case WM_VSCROLL: {
        int n = (int)Visible(*t).size();
        int top = t->top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= RowsPerPage(h); break;
        case SB_PAGEDOWN: top += RowsPerPage(h); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = (short)HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = n - 1; break;
        }
        // One clamp serves every case: a line up from row 0 gives -1 and becomes 0, and an empty
        // tree gives 0. The last row may be scrolled up to the window's top.
        t->top = std::clamp(top, 0, std::max(0, n - 1));
        Redraw(h);
        return 0;
    }
    case WM_DESTROY:
        // The owner hears of every item going, as on Windows.
        Delete(h, *t, TVI_ROOT);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
