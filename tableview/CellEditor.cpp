// The cell editor: the three editor windows, the value they load and store,
// and the editor's undo record (its kind).
#include "CellEditor.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include "common/Guarded.h"
#include "idl/Host.h"

namespace tavrin {

HRESULT CCellEditor::Create(HWND parent) noexcept
{
    const RECT none{0, 0, 0, 0};
    if (text_.Create(parent, none, kEditorWindowStyle, kTextEditorId))
        ShowWindow(text_.m_hWnd, SW_HIDE);
    if (date_.Create(parent, none, kEditorWindowStyle, kDateEditorId)) {
        // The picker is a window inside the date editor and may be missing, in which case no range
        // is set.
        if (HWND picker = date_.Picker()) {
            SYSTEMTIME range[2]{};
            range[0].wYear = 1970;
            range[0].wMonth = 1;
            range[0].wDay = 1;
            // Copying the lower bound carries over month and day, so only the year has to change:
            // the range runs from 1 January 1970 to 1 January 2070.
            range[1] = range[0];
            range[1].wYear = 2070;
            SendMessageW(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
        }
        ShowWindow(date_.m_hWnd, SW_HIDE);
    }
    if (choice_.Create(parent, none, kEditorWindowStyle, kChoiceEditorId))
        ShowWindow(choice_.m_hWnd, SW_HIDE);
    return S_OK;
}

HRESULT CCellEditor::SetKind(int typeId) noexcept
{
    kind_ = EK_TEXT;
    if (typeId == EK_NONE || typeId == EK_DATE || typeId == EK_CHOICE) {
        kind_ = typeId;
        modified_ = true;
    }
    return S_OK;
}

// Null comes back for kind 0, for an unknown kind restored by LoadUndo and for an editor window
// that could not be created, so callers test the result before using it.
HWND CCellEditor::ActiveWindow() const noexcept
{
    switch (kind_) {
    case EK_TEXT:
        return text_.m_hWnd;
    case EK_DATE:
        return date_.m_hWnd;
    case EK_CHOICE:
        return choice_.m_hWnd;
    default:
        return nullptr;
    }
}

// ---- values -------------------------------------------------------------------

HRESULT CCellEditor::LoadValue(_IData* value) noexcept
{
    // A missing value is not an error; the editor simply keeps what it shows.
    if (!value)
        return S_OK;
    if (kind_ == EK_TEXT) {
        kv::Bstr text;
        const HRESULT hr = value->get_String(&text);
        if (FAILED(hr))
            return hr;
        // A null BSTR counts as an empty string, so the editor is cleared and never handed a null
        // pointer.
        return text_.SetText(text.Get() ? text.Get() : u"");
    }
    if (kind_ != EK_DATE)
        return S_OK;
    kv::ComPtr<IDateTimeData> date;
    kv::ComPtr<IDateTimeFormat> format;
    // Both interfaces are needed, one for the date and one for its format. A value that lacks
    // either is skipped with S_OK and the picker stays as it was.
    if (FAILED(value->QueryInterface(IDateTimeData::iid, date.PutVoid())) || !date ||
        FAILED(value->QueryInterface(IDateTimeFormat::iid, format.PutVoid())) || !format)
        return S_OK;
    // Building the ANSI string can throw, and an exception leaving this noexcept method would end
    // the process, so the work runs inside Guarded.
    KV_TRY(common::Guarded([&] {
        kv::Bstr pattern;
        format->GetFormat(&pattern);
        SYSTEMTIME shown{};
        // When the value yields no date, the picker keeps its old one but still gets the new
        // format.
        if (SUCCEEDED(date->GetValue(&shown)))
            date_.SetDate(&shown);
        const std::string ansi = kv::ToAnsi(pattern.Get() ? std::u16string_view(pattern.Get()) : std::u16string_view());
        date_.SetFormat(ansi.c_str());
        // This comes after the date and format are set, so that loading does not count as a change
        // when IsUnchanged is asked.
        date_.ClearChanged();
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CCellEditor::StoreValue(_IData* value) noexcept
{
    if (!value)
        return S_OK;
    if (kind_ == EK_TEXT) {
        kv::Bstr text;
        const HRESULT hr = text_.GetText(&text);
        if (FAILED(hr))
            return hr;
        return value->put_String(text.Get());
    }
    // Kinds other than date have nothing to store here, and neither has a date editor whose picker
    // is not visible; the value stays untouched.
    if (kind_ != EK_DATE || !date_.PickerVisible())
        return S_OK;
    SYSTEMTIME chosen{};
    // The control answers GDT_VALID only when it holds a date. Otherwise the call fails before the
    // value is touched.
    if (SendMessageW(date_.Picker(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&chosen)) != GDT_VALID)
        return E_FAIL;
    kv::ComPtr<IDateTimeData> date;
    if (FAILED(value->QueryInterface(IDateTimeData::iid, date.PutVoid())) || !date)
        return S_OK;
    return date->SetValue(chosen);
}

HRESULT CCellEditor::GetText(BSTR* out) const noexcept
{
    switch (kind_) {
    case EK_TEXT:
        return text_.GetText(out);
    case EK_DATE:
    case EK_CHOICE:
        return S_FALSE;
    default:
        return S_OK;
    }
}

HRESULT CCellEditor::SetTextLines(const STextLines* lines) noexcept
{
    if (kind_ == EK_TEXT && lines)
        return text_.SetTextLines(*lines);
    return S_OK;
}

// ---- looks ------------------------------------------------------------------------

HRESULT CCellEditor::SetAlign(int align) noexcept { return text_.SetAlign(align); }

// Only the editor of the current kind gets the font, so a caller that switches kinds has to call
// SetKind first. SetColors works the same way.
HRESULT CCellEditor::SetFont(const LOGFONTA* font) noexcept
{
    if (kind_ == EK_TEXT)
        return text_.SetFont(font);
    if (kind_ == EK_DATE)
        return date_.SetFont(font);
    return S_OK;
}

HRESULT CCellEditor::SetColors(COLORREF back, COLORREF text) noexcept
{
    if (kind_ == EK_TEXT)
        return text_.SetColors(back, text);
    if (kind_ == EK_DATE)
        return date_.SetColors(back, text);
    return S_OK;
}

// ---- text operations ----------------------------------------------------------------

HRESULT CCellEditor::SetSel(int start, int end) noexcept
{
    return kind_ == EK_TEXT ? text_.SetSel(start, end) : S_OK;
}

HRESULT CCellEditor::ReplaceSel(const char16_t* text) noexcept
{
    // The null check comes before the kind check, so a null text is an error for every kind.
    if (!text)
        return E_INVALIDARG;
    // S_FALSE tells the caller that nothing was replaced, yet still passes a SUCCEEDED test.
    // GetSelText, Cut, Copy and Paste answer the same way outside the text kind.
    return kind_ == EK_TEXT ? text_.ReplaceSel(text) : S_FALSE;
}

HRESULT CCellEditor::GetSelText(BSTR* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    return kind_ == EK_TEXT ? text_.GetSelText(out) : S_FALSE;
}

HRESULT CCellEditor::Cut() noexcept { return kind_ == EK_TEXT ? text_.Cut() : S_FALSE; }

HRESULT CCellEditor::Copy() noexcept { return kind_ == EK_TEXT ? text_.Copy() : S_FALSE; }

HRESULT CCellEditor::Paste() noexcept { return kind_ == EK_TEXT ? text_.Paste() : S_FALSE; }

// This asks the editor window about its content and is separate from modified_, which concerns the
// undo record. Kinds without an answer of their own count as unchanged.
bool CCellEditor::IsUnchanged() const noexcept
{
    if (kind_ == EK_TEXT)
        return text_.IsUnchanged();
    if (kind_ == EK_DATE)
        return date_.IsUnchanged();
    return true;
}

// ---- windows --------------------------------------------------------------------------

HRESULT CCellEditor::FocusEditor() noexcept
{
    HWND window = ActiveWindow();
    if (!window || !IsWindowVisible(window))
        return S_OK;
    if (kind_ == EK_TEXT)
        InvalidateRect(window, nullptr, FALSE);
    SetFocus(window);
    return S_OK;
}

HRESULT CCellEditor::Show(int command) noexcept
{
    HWND windows[] = {text_.m_hWnd, date_.m_hWnd, choice_.m_hWnd};
    // Hiding covers all three windows whatever the kind, so it also works after the kind has
    // changed or become 0.
    if (command == SW_HIDE) {
        for (HWND window : windows)
            if (window)
                ShowWindow(window, SW_HIDE);
        return S_OK;
    }
    HWND active = ActiveWindow();
    if (command != SW_SHOW || !active)
        return S_OK;
    // The other editors are hidden first, so one left over from a former kind cannot stay visible
    // beside the new one.
    for (HWND window : windows)
        if (window && window != active)
            ShowWindow(window, SW_HIDE);
    ShowWindow(active, SW_SHOW);
    SetFocus(active);
    return S_OK;
}

HRESULT CCellEditor::Move(int x, int y, int cx, int cy) noexcept
{
    HWND window = ActiveWindow();
    if (!window)
        return S_OK;
    RECT current{};
    GetWindowRect(window, &current);
    // GetWindowRect gives screen coordinates while x and y are relative to the parent, so the two
    // corners are mapped before comparing. Position 10, 20 with size 80 by 16 is compared as 10,
    // 20, 90, 36; an equal rectangle saves a move and a repaint.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&current), 2);
    const RECT wanted{x, y, x + cx, y + cy};
    if (EqualRect(&current, &wanted))
        return S_OK;
    MoveWindow(window, x, y, cx, cy, TRUE);
    return S_OK;
}

HRESULT CCellEditor::Invalidate() noexcept
{
    if (kind_ == EK_TEXT && text_.m_hWnd)
        InvalidateRect(text_.m_hWnd, nullptr, FALSE);
    else if (kind_ == EK_DATE && date_.Picker())
        InvalidateRect(date_.Picker(), nullptr, TRUE);
    return S_OK;
}

// The result is in screen coordinates, unlike the arguments of Move. Without an active window
// `out` keeps its content and the call still returns S_OK.
HRESULT CCellEditor::GetEditorRect(RECT* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    if (HWND window = ActiveWindow())
        GetWindowRect(window, out);
    return S_OK;
}

// ---- undo -------------------------------------------------------------------------------

HRESULT CCellEditor::GetUndoID(IUndoBuffer* buffer, int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    // 0 means that no ID has been given out yet. The first call with a buffer fetches one and
    // later calls repeat it; without a buffer the caller may get 0 back.
    if (undoId_ == 0 && buffer) {
        const HRESULT hr = buffer->NewObjectID(&undoId_);
        if (FAILED(hr))
            return hr;
    }
    *id = undoId_;
    return S_OK;
}

HRESULT CCellEditor::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    if (!buffer)
        return E_POINTER;
    if (undoId_ == 0) {
        const HRESULT hr = buffer->NewObjectID(&undoId_);
        if (FAILED(hr))
            return hr;
    }
    // The test stands before BeginObject, so an unchanged editor does not open a record that would
    // stay empty.
    if ((flags & EUF_ONLY_MODIFIED) && !modified_)
        return S_OK;
    if (flags & EUF_BEGIN_OBJECT) {
        const HRESULT hr = buffer->BeginObject(undoId_);
        if (FAILED(hr))
            return hr;
    }
    // The fixed 32-bit type makes the record exactly the four bytes that LoadUndo reads back.
    const int32_t kind = kind_;
    const HRESULT hr = buffer->Write(&kind, sizeof kind);
    if (FAILED(hr))
        return hr;
    // The mark is cleared only after a successful write, so a failed save is not skipped next
    // time.
    modified_ = false;
    return S_OK;
}

HRESULT CCellEditor::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    // Without EUF_ALWAYS_LOAD a missing record is normal and leaves the state alone. With the flag
    // the question is skipped, and a failure of OpenObject goes back to the caller.
    if (!(flags & EUF_ALWAYS_LOAD) && storage->HasObject(undoId_) != S_OK)
        return S_OK;
    kv::ComPtr<IUndoBuffer> record;
    HRESULT hr = storage->OpenObject(undoId_, &record);
    if (FAILED(hr))
        return hr;
    if (!record)
        return E_FAIL;
    int32_t kind = 0;
    hr = record->Read(&kind, sizeof kind);
    if (FAILED(hr))
        return hr;
    // The kind is read into a local first, so a failed read changes nothing. It is assigned
    // directly because SetKind could mark the state as modified, while it now equals the record.
    kind_ = kind;
    modified_ = false;
    return S_OK;
}

}  // namespace tavrin
