// What the three type designer pages share: the designer site and its
// cookie, the document's type manager and the view type manager's ID, the
// edited type (the first object of SetObjects queried for T::Edited), the
// data-type drop-down list with its IDs (entry 0 "Нет", the zero GUID),
// the tool bars at their hidden placeholders, the control-parent style and
// the name edit. T gives IDD, Edited, kStopWithoutType, OnInit, Fill and
// OnPageCommand; the pages change the type at once, so Apply has nothing
// left to do.
#pragma once

#include "designer/DesignerResources.h"
#include "designer/DesignerSupport.h"
#include "kit/ViewUtilities.h"

#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace tavrin::designer {

template <class T, class EditedInterface>
class CTypeInfoPageBase : public kv::win::PropertyPageImpl<T, ITMPropertyPage> {
public:
    enum : int { IDC_NAME = 209, IDC_TOOLBAR_FIRST = 500, IDC_TOOLBAR_SECOND = 501 };

    static const KvDialogTemplate& DialogTemplate() noexcept { return *DesignerDialog(T::IDD); }
    static const char16_t* Title() noexcept { return nullptr; }

    HRESULT SetSite(ITMPropertyPageSite* designer, int cookie) noexcept override
    {
        m_site = designer;
        m_cookie = cookie;
        return S_OK;
    }

    HRESULT SetTypeManager(GUID viewTypeManagerID, ITypeManager2* types) noexcept override
    {
        m_types = types;
        m_viewManagerId = viewTypeManagerID;
        return S_OK;
    }

    HRESULT Refresh() noexcept override
    {
        static_cast<T*>(this)->Fill();
        return S_OK;
    }

    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
    {
        switch (msg) {
        case WM_STYLECHANGING:
            return kv::win::KeepControlParentStyle(wParam, lParam, result);
        case WM_INITDIALOG:
            return OnInitDialog(result);
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_NAME && HIWORD(wParam) == EN_KILLFOCUS) {
                OnNameLeft();
                result = 0;
                return true;
            }
            return m_edited && static_cast<T*>(this)->OnPageCommand(LOWORD(wParam), HIWORD(wParam),
                                                                    reinterpret_cast<HWND>(lParam), result);
        default:
            return m_edited && static_cast<T*>(this)->OnPageMessage(msg, wParam, lParam, result);
        }
    }

    // The edited type (for tests).
    EditedInterface* Edited() const noexcept { return m_edited.Get(); }

protected:
    ~CTypeInfoPageBase() override = default;

    bool OnPageMessage(UINT, WPARAM, LPARAM, LRESULT&) noexcept { return false; }

    void ElementChanged() noexcept
    {
        if (m_site)
            m_site->ElementChanged(m_cookie);
    }

    void ShowElement(const GUID& id) noexcept
    {
        if (m_site)
            m_site->ShowElement(m_cookie, id);
    }

    // The name as the edit shows it.
    std::u16string NameText() const { return WindowText(this->GetDlgItem(IDC_NAME)); }

    void ShowName() noexcept
    {
        kv::Bstr name;
        if (SUCCEEDED(m_edited->GetTypeName(&name)))
            SetWindowTextW(this->GetDlgItem(IDC_NAME), name.Get() ? name.Get() : u"");
    }

    // A flat tool bar in place of the hidden placeholder `placeholderId`.
    HWND CreateToolbarAt(int placeholderId, int toolbarId, const int* buttons) noexcept
    {
        HWND placeholder = this->GetDlgItem(placeholderId);
        if (!placeholder)
            return nullptr;
        RECT place{};
        GetWindowRect(placeholder, &place);
        MapWindowPoints(nullptr, this->m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        const POINT at{place.left, place.top};
        return kit::CreateToolbar(&at, this->m_hWnd, toolbarId, IDR_PAGE_TOOLBAR, buttons);
    }

    // Fills a data-type drop-down list: "Нет" first, then every type the
    // document knows, the current one selected.
    template <class GetIds, class GetName>
    void FillDataTypes(int comboId, const GUID& current, GetIds getIds, GetName getName) noexcept
    {
        HWND combo = this->GetDlgItem(comboId);
        Reset(combo, ListKind::Combo);
        m_dataTypeIds.clear();
        try {
            m_dataTypeIds.push_back(GUID_NULL);
            int at = AddEntry(combo, ListKind::Combo, u"Нет", 0);
            if (current == GUID_NULL && at >= 0)
                Select(combo, ListKind::Combo, at);
            CAUUID ids{};
            if (!m_types || FAILED(getIds(&ids)))
                return;
            for (const GUID& id : TakeIds(ids)) {
                GUID typeId{};
                kv::Bstr name;
                if (!getName(id, &typeId, &name))
                    continue;
                m_dataTypeIds.push_back(typeId);
                at = AddEntry(combo, ListKind::Combo, name.View(), m_dataTypeIds.size() - 1);
                if (at >= 0 && typeId == current)
                    Select(combo, ListKind::Combo, at);
            }
        } catch (...) {
        }
    }

    // The ID behind the chosen entry of the data-type list; false when none.
    bool ChosenDataType(int comboId, GUID& id) const noexcept
    {
        const int index = SelectedIndex(this->GetDlgItem(comboId), ListKind::Combo);
        if (index < 0 || size_t(index) >= m_dataTypeIds.size())
            return false;
        id = m_dataTypeIds[size_t(index)];
        return true;
    }

    kv::ComPtr<ITMPropertyPageSite> m_site;
    int m_cookie = 0;
    kv::ComPtr<ITypeManager2> m_types;
    GUID m_viewManagerId = GUID_NULL;
    kv::ComPtr<EditedInterface> m_edited;
    std::vector<GUID> m_dataTypeIds;

private:
    bool OnInitDialog(LRESULT& result) noexcept
    {
        if (this->m_objects.empty())
            return false;
        if (this->m_objects.front())
            this->m_objects.front()->QueryInterface(EditedInterface::iid, m_edited.PutVoid());
        if (!m_edited && T::kStopWithoutType)
            return false;
        SetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        static_cast<T*>(this)->OnInit();
        if (m_edited)
            Refresh();
        SetFocus(this->GetDlgItem(IDC_NAME));
        result = FALSE;
        return true;
    }

    void OnNameLeft() noexcept
    {
        if (!m_edited)
            return;
        try {
            const std::u16string text = static_cast<T*>(this)->EditedName();
            kv::Bstr name;
            if (FAILED(m_edited->GetTypeName(&name)) || name.View() == text)
                return;
            if (SUCCEEDED(m_edited->SetTypeName(kv::Bstr(text))))
                ElementChanged();
        } catch (...) {
        }
    }

public:
    std::u16string EditedName() const { return NameText(); }
};

}  // namespace tavrin::designer
