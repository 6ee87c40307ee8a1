// What the two type selection dialogs share: the two type managers, the
// context and result IDs, the category drop-down list (203) with its IDs
// (entry 0 "<Все>", the zero GUID), the type list with its IDs, and the
// buttons "&Создать", "Отмена" and "К&онструктор...". T gives IDD,
// kListId, kDesignerId, FillCategoryIds (the category kind), FillTypes,
// DataTypeOf and UpdateCreateButton.
#pragma once

#include "designer/DesignerResources.h"
#include "designer/DesignerSupport.h"

#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

#include <vector>

namespace tavrin::designer {

// Runs a modal dialog in which the user narrows a list of view types by category and picks one.
// WM_INITDIALOG, a category change and a return from the designer all go through Refill, which
// fills the categories, lets T fill the types and then updates the create button. List entries
// carry indexes into m_categoryIds and m_typeIds, so control and vector are rebuilt together. On
// IDOK the chosen view type ID goes to the second result and the data type that T finds for it to
// the first.
template <class T>
class CSelTypeDlgBase : public kv::win::DialogImpl<T> {
public:
    enum : int { IDC_CATEGORY = 203 };

    CSelTypeDlgBase(ITypeManager2* types, ITableFormViewTypeManager* views, const GUID& context1,
                    const GUID& context2, GUID* result1, GUID* result2) noexcept
        : m_types(types), m_views(views), m_context1(context1), m_context2(context2), m_result1(result1),
          m_result2(result2)
    {
    }

    static const KvDialogTemplate& DialogTemplate() noexcept { return *DesignerDialog(T::IDD); }

    // Runs the dialog with the view window as parent: IDOK or IDCANCEL.
    INT_PTR DoModal(HWND parent) noexcept
    {
        // An LPARAM carries no type, so the pointer is converted to the DialogImpl base before the
        // cast; the receiver must cast back to that same type.
        return DialogBoxParamW(this->Instance(), MAKEINTRESOURCEW(T::IDD), parent, &T::StartProc,
                               reinterpret_cast<LPARAM>(static_cast<kv::win::DialogImpl<T>*>(this)));
    }

    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
    {
        switch (msg) {
        case WM_INITDIALOG:
            Self().Centre();
            Refill();
            SetFocus(List());
            // FALSE tells the dialog manager to leave the focus where SetFocus put it; TRUE would
            // move it to the default control.
            result = FALSE;
            return true;
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam), result);
        default:
            return false;
        }
    }

protected:
    ~CSelTypeDlgBase() = default;

    // Valid because T derives from this template. The hooks are private in the dialogs, so each of
    // them has to declare this base a friend.
    T& Self() noexcept { return static_cast<T&>(*this); }
    HWND List() const noexcept { return this->GetDlgItem(T::kListId); }
    HWND Categories() const noexcept { return this->GetDlgItem(IDC_CATEGORY); }

    // The chosen category: the zero GUID for "<Все>" or when none is chosen.
    GUID ChosenCategory() const noexcept
    {
        const int index = SelectedIndex(Categories(), ListKind::Combo);
        return index >= 0 && size_t(index) < m_categoryIds.size() ? m_categoryIds[size_t(index)] : GUID_NULL;
    }

    // Whether a type of category `category` passes the chosen filter.
    bool PassesFilter(const GUID& chosen, const GUID& category) const noexcept
    {
        return chosen == GUID_NULL || category == chosen;
    }

    // Adds a view type's name to the list, its ID to the type IDs; answers
    // the new entry's position, or -1.
    template <class Info>
    int AddType(Info* view, GUID* id) noexcept
    {
        // The ID is stored before the entry is added, so the entry's index always has a vector
        // element behind it: the third type stored gets index 2. On failure `id` may already have
        // been written, so callers go by the answer.
        kv::Bstr name;
        if (!view || FAILED(view->GetTypeID(id)) || FAILED(view->GetTypeName(&name)))
            return -1;
        try {
            m_typeIds.push_back(*id);
        } catch (...) {
            return -1;
        }
        return AddEntry(List(), ListKind::List, name.View(), m_typeIds.size() - 1);
    }

    void FillCategories() noexcept
    {
        HWND combo = Categories();
        // The position is taken before Reset empties the combo. A category change rebuilds this
        // combo too, and without restoring the position the user's choice would be lost before
        // FillTypes reads it.
        const int remembered = SelectedPosition(combo, ListKind::Combo);
        Reset(combo, ListKind::Combo);
        m_categoryIds.clear();
        try {
            m_categoryIds.push_back(GUID_NULL);
            AddEntry(combo, ListKind::Combo, u"<Все>", 0);
            CAUUID ids{};
            if (m_types && SUCCEEDED(Self().CategoryIds(&ids))) {
                for (const GUID& id : TakeIds(ids)) {
                    kv::ComPtr<ICategoryInfo> info;
                    GUID infoId{};
                    kv::Bstr name;
                    if (FAILED(Self().CategoryInfo(id, &info)) || !info || FAILED(info->GetID(&infoId)) ||
                        FAILED(info->GetName(&name)))
                        continue;
                    // Stored only after ID and name were both read, so a skipped category leaves
                    // no gap between entries and IDs.
                    m_categoryIds.push_back(infoId);
                    AddEntry(combo, ListKind::Combo, name.View(), m_categoryIds.size() - 1);
                }
            }
        } catch (...) {
        }
        SelectRemembered(combo, ListKind::Combo, remembered);
    }

    // The order matters: FillTypes filters by the category selected in the combo, and the button
    // state depends on the finished list.
    void Refill() noexcept
    {
        FillCategories();
        Self().FillTypes();
        Self().UpdateCreateButton();
    }

    bool OnCommand(WORD id, WORD code, LRESULT& result) noexcept
    {
        result = 0;
        if (id == IDOK) {
            // Clears both results first, so that IDOK without a valid selection still ends the
            // dialog with IDOK but with zero GUIDs. Callers have to check the IDs as well as the
            // return value.
            Zero();
            const int index = SelectedIndex(List(), ListKind::List);
            if (index >= 0 && size_t(index) < m_typeIds.size()) {
                if (m_result2)
                    *m_result2 = m_typeIds[size_t(index)];
                if (m_result1)
                    *m_result1 = Self().DataTypeOf(m_typeIds[size_t(index)]);
            }
            this->EndDialog(IDOK);
            return true;
        }
        if (id == IDCANCEL) {
            Zero();
            this->EndDialog(IDCANCEL);
            return true;
        }
        if (id == IDC_CATEGORY && code == CBN_SELCHANGE) {
            Refill();
            return true;
        }
        if (id == T::kListId && code == LBN_DBLCLK) {
            // Posted instead of handled here, so the dialog ends after the list box has finished
            // its own double-click notification.
            if (SelectedPosition(List(), ListKind::List) >= 0)
                PostMessageW(this->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        }
        if (id == T::kDesignerId && code == BN_CLICKED) {
            const int index = SelectedIndex(List(), ListKind::List);
            if (index < 0 || size_t(index) >= m_typeIds.size() || !m_types)
                return true;
            m_types->EditTypeInfo(m_typeIds[size_t(index)]);
            // The designer may have changed names or categories, so both lists are read again.
            Refill();
            return true;
        }
        return false;
    }

    void Zero() noexcept
    {
        if (m_result1)
            *m_result1 = GUID_NULL;
        if (m_result2)
            *m_result2 = GUID_NULL;
    }

    kv::ComPtr<ITypeManager2> m_types;
    kv::ComPtr<ITableFormViewTypeManager> m_views;
    // The meaning depends on T: the master dialog passes the data form type and the form view
    // type, the line dialog the type to preselect and the master view type.
    GUID m_context1;
    GUID m_context2;
    // Owned by the caller and written when the dialog closes, so the targets must outlive DoModal.
    // Either may be null, and that result is then dropped.
    GUID* m_result1;
    GUID* m_result2;
    // Element 0 is the zero GUID of "<Все>", so real categories start at index 1.
    std::vector<GUID> m_categoryIds;
    std::vector<GUID> m_typeIds;
};

}  // namespace tavrin::designer
