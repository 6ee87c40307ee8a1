// CFormCalViewTypeInfoPage: the designer's page of one calendar view type
// (its name, data form type and the three form properties holding the project
// calendar, start and finish). Every change goes into the type's record at
// once: the page is never dirty and Apply has nothing to do.
#pragma once

#include "idl/QMCalendarFormViewLibrary.h"

#include <kvwin/winobj.h>

#include <vector>

namespace orvane {

class CFormCalViewTypeInfoPage : public kv::win::PropertyPageImpl<CFormCalViewTypeInfoPage, ITMPropertyPage> {
public:
    enum : int {
        IDD = 203,
        IDC_NAME = 201,
        IDC_DATAFORM = 202,
        IDC_CTRLBAR_SITE = 203,
        IDC_CALPROP = 205,
        IDC_STARTPROP = 206,
        IDC_FINISHPROP = 207,
        IDC_TOOLBAR = 500,
    };

    CFormCalViewTypeInfoPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return nullptr; }

    // ITMPropertyPage
    HRESULT SetSite(ITMPropertyPageSite* site, int cookie) noexcept override;
    HRESULT SetTypeManager(GUID viewTypeManagerID, ITypeManager2* types) noexcept override;
    HRESULT Refresh() noexcept override;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CFormCalViewTypeInfoPage() override = default;

private:
    // The four lists behind the combo boxes; entry 0 of each is the zero GUID ("Нет").
    enum ListKind : int { DataForms, CalProps, StartProps, FinishProps, ListCount };
    // The info object's ID behind a list (the data form type for DataForms).
    GUID PropertyID(ListKind list) noexcept;
    void SetPropertyID(ListKind list, const GUID& id) noexcept;

    void OnInitDialog() noexcept;
    void CreateToolbar() noexcept;
    void FillName() noexcept;
    void FillDataForms() noexcept;
    void UpdateToolbarButton() noexcept;
    void FillProperties(ListKind list) noexcept;
    void OnNameChanged() noexcept;
    void OnDataFormChosen() noexcept;
    void OnPropertyChosen(ListKind list) noexcept;
    void OnShowDataForm() noexcept;
    bool OnCommand(WORD id, WORD code, HWND from) noexcept;
    // Empties a combo box and its list, then adds "Нет" (selected).
    void ResetList(ListKind list) noexcept;
    // Adds one entry (its name as the ANSI code page shows it), selecting it when `selected`.
    void AddEntry(ListKind list, const GUID& id, std::u16string_view name, bool selected) noexcept;
    // The GUID of the combo box's selection; false when its item data lies outside the list.
    bool ChosenID(ListKind list, GUID& id) noexcept;
    void ElementChanged() noexcept;

    kv::ComPtr<IFormCalViewTypeInfo> m_info;
    kv::ComPtr<ITMPropertyPageSite> m_site;
    int m_cookie = 0;
    kv::ComPtr<ITypeManager2> m_types;
    GUID m_viewTypeManagerID{};
    std::vector<GUID> m_lists[ListCount];
    HWND m_toolbar = nullptr;
};

}  // namespace orvane
