// CCellEditor: the in-place editor of the table view, a plain member of the
// view that owns three child windows of the view (the text editor, the date
// editor and the choice editor) and forwards each operation to the one of
// the current kind. The view decides when editing begins and ends, where the
// editor stands and what happens with the value (TableViewEditing.cpp).
#pragma once

#include "CollInputCtrl.h"
#include "DateInputCtrl.h"
#include "TextInputCtrl.h"

#include "idl/Data.h"
#include "idl/Undo.h"

namespace tavrin {

// The editor kinds; the view chooses one from the type ID of the cell's value.
enum EditorKind : int {
    EK_NONE = 0,
    EK_TEXT = 4,
    EK_DATE = 6,
    EK_CHOICE = 10001,
};

// The child IDs of the three editor windows in the view, and their style
// (child, clip-siblings, clip-children; hidden).
inline constexpr UINT kTextEditorId = 100;
inline constexpr UINT kDateEditorId = 101;
inline constexpr UINT kChoiceEditorId = 102;
inline constexpr DWORD kEditorWindowStyle = 0x46000000;

// Bits of the undo flags the editor looks at.
enum EditorUndoFlags : int {
    EUF_ONLY_MODIFIED = 0x1,  // SaveUndo: write nothing when unchanged since the last save
    EUF_BEGIN_OBJECT = 0x4,   // SaveUndo: open the editor's record first
    EUF_ALWAYS_LOAD = 0x8,    // LoadUndo: read without asking whether a record exists
};

class CCellEditor {
public:
    CCellEditor() = default;
    CCellEditor(const CCellEditor&) = delete;
    CCellEditor& operator=(const CCellEditor&) = delete;

    // Creates the three windows hidden; a window that cannot be made is
    // left out. Always S_OK.
    HRESULT Create(HWND parent) noexcept;

    int GetKind() const noexcept { return kind_; }
    // Kind 4 for every type ID but 0, 6 and 10001, which are kept (and mark
    // the state modified).
    HRESULT SetKind(int typeId) noexcept;
    HRESULT LoadValue(_IData* value) noexcept;
    HRESULT StoreValue(_IData* value) noexcept;
    // Kind 4: the text, S_OK; kinds 6 and 10001: S_FALSE; kind 0: S_OK; out
    // untouched but for kind 4.
    HRESULT GetText(BSTR* out) const noexcept;
    HRESULT SetTextLines(const STextLines* lines) noexcept;
    HRESULT SetAlign(int align) noexcept;
    HRESULT SetFont(const LOGFONTA* font) noexcept;
    HRESULT SetColors(COLORREF back, COLORREF text) noexcept;
    HRESULT SetSel(int start, int end) noexcept;
    HRESULT ReplaceSel(const char16_t* text) noexcept;
    HRESULT GetSelText(BSTR* out) const noexcept;
    HRESULT Cut() noexcept;
    HRESULT Copy() noexcept;
    HRESULT Paste() noexcept;
    bool IsUnchanged() const noexcept;
    HRESULT FocusEditor() noexcept;
    HRESULT Show(int command) noexcept;
    HRESULT Move(int x, int y, int cx, int cy) noexcept;
    HRESULT Invalidate() noexcept;
    HRESULT GetEditorRect(RECT* out) const noexcept;

    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept;
    HRESULT SetUndoID(int id) noexcept
    {
        undoId_ = id;
        return S_OK;
    }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept;
    bool IsModified() const noexcept { return modified_; }

    CTextInputCtrl& TextEditor() noexcept { return text_; }
    CDateInputCtrl& DateEditor() noexcept { return date_; }
    CCollInputCtrl& ChoiceEditor() noexcept { return choice_; }
    // The window of the current kind, or null.
    HWND ActiveWindow() const noexcept;

private:
    int kind_ = EK_NONE;
    CTextInputCtrl text_;
    CDateInputCtrl date_;
    CCollInputCtrl choice_;
    int undoId_ = 0;
    bool modified_ = true;
};

}  // namespace tavrin
