// What the three type pages of the network view share: the edited type
// queried from the first object the designer hands in, the document's type
// manager, the designer's call-back with its cookie, the name edit, and the
// host's lists of data form, master and line types behind the drop-down
// lists. T gives `RefreshPage()`; Info is the type-info interface it edits.
#pragma once

#include "ChoiceList.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

#include <string>

namespace nodrel {

inline constexpr const char16_t* kNoChoice = u"Нет";

// A text handed out by the host, or empty; the BSTR is freed.
std::u16string TakeText(BSTR text);
// The window text of a control.
std::u16string WindowText(HWND control);

// The host's lists, each calling `add(id, name)` in the host's order; false
// when the list cannot be had.
using AddChoice = void (*)(void* context, const GUID& id, const std::u16string& name);
bool ListDataFormTypes(ITypeManager2* types, void* context, AddChoice add);
bool ListMasterTypes(ITypeManager2* types, void* context, AddChoice add);
bool ListLineTypes(ITypeManager2* types, void* context, AddChoice add);
// The properties of a master type, leaving out those of type code 1.
bool ListProperties(ITypeManager2* types, const GUID& masterType, void* context, AddChoice add);
// The cells of a line type in its order, with their IDs.
using AddCell = void (*)(void* context, int id, const std::u16string& name);
bool ListCells(ITypeManager2* types, const GUID& lineType, void* context, AddCell add);
// The first of the document's view-kind type managers that is a network one.
kv::ComPtr<INetFormViewTypeManager> FindNetTypes(ITypeManager2* types);

template <class T, class Info>
class CNetTypePage : public kv::win::PropertyPageImpl<T, ITMPropertyPage> {
public:
    HRESULT SetSite(ITMPropertyPageSite* designer, int cookie) noexcept override
    {
        m_site = designer;
        m_cookie = cookie;
        return S_OK;
    }
    HRESULT SetTypeManager(GUID viewTypeManagerID, ITypeManager2* types) noexcept override
    {
        m_viewTypesID = viewTypeManagerID;
        m_types = types;
        return S_OK;
    }
    HRESULT Refresh() noexcept override
    {
        if (m_type && this->m_hWnd)
            static_cast<T*>(this)->RefreshPage();
        return S_OK;
    }
    HRESULT IsPageDirty() noexcept override { return S_FALSE; }
    HRESULT Apply() noexcept override { return S_OK; }

protected:
    // WM_INITDIALOG: the type of the first object, kept (false without one),
    // and the control-parent style.
    bool TakeType() noexcept
    {
        m_type = nullptr;
        if (this->m_objects.empty() || !this->m_objects[0])
            return false;
        this->m_objects[0]->QueryInterface(Info::iid, m_type.PutVoid());
        SetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        return m_type != nullptr;
    }

    void ShowName(int editID)
    {
        BSTR name = nullptr;
        m_type->GetTypeName(&name);
        SetWindowTextW(this->GetDlgItem(editID), TakeText(name).c_str());
    }

    // EN_CHANGE of the name edit: a text that differs from the name is
    // stored and reported to the designer.
    void OnNameChanged(int editID)
    {
        kv::Bstr text(WindowText(this->GetDlgItem(editID)));
        kv::Bstr name;
        m_type->GetTypeName(&name);
        if (VarBstrCmp(text, name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
            return;
        if (SUCCEEDED(m_type->SetTypeName(text)))
            ElementChanged();
    }

    void ElementChanged()
    {
        if (m_site)
            m_site->ElementChanged(m_cookie);
    }

    // Fills a GUID list from one of the host's lists; the entry of `current`
    // is selected. "Нет" is selected first when current is null or
    // `noneUnlessFound`.
    void FillGuids(int comboID, ChoiceList<GUID>& choices, const GUID& current, bool noneUnlessFound,
                   bool (*list)(ITypeManager2*, void*, AddChoice))
    {
        HWND combo = this->GetDlgItem(comboID);
        choices.Reset(combo, kNoChoice, GUID{}, noneUnlessFound || current == GUID{});
        struct Context {
            HWND combo;
            ChoiceList<GUID>* choices;
            GUID current;
        } context{combo, &choices, current};
        list(m_types.Get(), &context, [](void* c, const GUID& id, const std::u16string& name) {
            auto* ctx = static_cast<Context*>(c);
            ctx->choices->Add(ctx->combo, name, id, id == ctx->current && id != GUID{});
        });
    }

    // A GUID list filled by a host list of one owner (a master type's
    // properties): "Нет" selected first, then the entry of `current`.
    void FillOwned(int comboID, ChoiceList<GUID>& choices, const GUID& owner, const GUID& current,
                   bool (*list)(ITypeManager2*, const GUID&, void*, AddChoice))
    {
        HWND combo = this->GetDlgItem(comboID);
        choices.Reset(combo, kNoChoice, GUID{}, true);
        struct Context {
            HWND combo;
            ChoiceList<GUID>* choices;
            GUID current;
        } context{combo, &choices, current};
        list(m_types.Get(), owner, &context, [](void* c, const GUID& id, const std::u16string& name) {
            auto* ctx = static_cast<Context*>(c);
            ctx->choices->Add(ctx->combo, name, id, id == ctx->current && id != GUID{});
        });
    }

    // A cell list: "Нет" with `noneValue` (selected when selectNone), then
    // the line type's cells, the entry of `current` selected.
    void FillCells(int comboID, ChoiceList<int>& choices, const GUID& lineType, int current, int noneValue,
                   bool selectNone)
    {
        HWND combo = this->GetDlgItem(comboID);
        choices.Reset(combo, kNoChoice, noneValue, selectNone);
        if (!m_types)
            return;
        struct Context {
            HWND combo;
            ChoiceList<int>* choices;
            int current;
        } context{combo, &choices, current};
        ListCells(m_types.Get(), lineType, &context, [](void* c, int id, const std::u16string& name) {
            auto* ctx = static_cast<Context*>(c);
            ctx->choices->Add(ctx->combo, name, id, id == ctx->current);
        });
    }

    // CBN_SELENDOK of a list: the chosen value when it is valid and (with
    // onlyChanged) differs from the stored one.
    template <class Value>
    bool ChosenChange(int comboID, const ChoiceList<Value>& choices, const Value& stored, bool onlyChanged,
                      Value& chosen)
    {
        return choices.Chosen(this->GetDlgItem(comboID), chosen) && (!onlyChanged || !(chosen == stored));
    }

    kv::ComPtr<Info> m_type;
    kv::ComPtr<ITypeManager2> m_types;
    GUID m_viewTypesID{};
    kv::ComPtr<ITMPropertyPageSite> m_site;
    int m_cookie = 0;
};

// A page whose type binds to lines of the plan (the object and link view
// type pages): its name, data form, master type, master property and line
// type lists. T gives the control IDs IDC_NAME, IDC_DATA_FORM, IDC_MASTER,
// IDC_PROPERTY and IDC_LINE_TYPE and `FillCellLists()`, refilled when the
// line type changes.
template <class T, class Info>
class CLineBoundPage : public CNetTypePage<T, Info> {
public:
    void RefreshPage()
    {
        if (!this->m_type)
            return;
        this->ShowName(T::IDC_NAME);
        RefreshBinding();
        static_cast<T*>(this)->FillCellLists();
    }

protected:
    void FillProperties()
    {
        GUID master{}, property{};
        this->m_type->GetDataMasterTypeID(&master);
        this->m_type->GetObjectPropID(&property);
        this->FillOwned(T::IDC_PROPERTY, m_properties, master, property, ListProperties);
    }

    // The four lists, when the page has the document's types.
    void RefreshBinding()
    {
        if (!this->m_types)
            return;
        GUID dataForm{}, master{}, line{};
        this->m_type->GetDataFormTypeID(&dataForm);
        this->m_type->GetDataMasterTypeID(&master);
        this->m_type->GetDataLineTypeID(&line);
        this->FillGuids(T::IDC_DATA_FORM, m_dataForms, dataForm, true, ListDataFormTypes);
        this->FillGuids(T::IDC_MASTER, m_masters, master, true, ListMasterTypes);
        FillProperties();
        this->FillGuids(T::IDC_LINE_TYPE, m_lineTypes, line, true, ListLineTypes);
    }

    // CBN_SELENDOK of one of the four lists: a changed value is stored; a
    // new master type refills the properties, a new line type the cells.
    // False for another control.
    bool OnBindingChosen(int id)
    {
        Info* type = this->m_type.Get();
        GUID stored{}, chosen{};
        switch (id) {
        case T::IDC_DATA_FORM:
            type->GetDataFormTypeID(&stored);
            if (this->ChosenChange(id, m_dataForms, stored, true, chosen))
                type->SetDataFormTypeID(chosen);
            return true;
        case T::IDC_MASTER:
            type->GetDataMasterTypeID(&stored);
            if (this->ChosenChange(id, m_masters, stored, true, chosen)) {
                type->SetDataMasterTypeID(chosen);
                FillProperties();
            }
            return true;
        case T::IDC_PROPERTY:
            type->GetObjectPropID(&stored);
            if (this->ChosenChange(id, m_properties, stored, true, chosen))
                type->SetObjectPropID(chosen);
            return true;
        case T::IDC_LINE_TYPE:
            type->GetDataLineTypeID(&stored);
            if (this->ChosenChange(id, m_lineTypes, stored, true, chosen)) {
                type->SetDataLineTypeID(chosen);
                static_cast<T*>(this)->FillCellLists();
            }
            return true;
        default:
            return false;
        }
    }

    // WM_COMMAND: true when the name edit or one of the four lists took it
    // (or it is no list's choice), false when it is the page's own to handle.
    bool OnBindingCommand(int id, int code)
    {
        if (id == T::IDC_NAME) {
            if (code == EN_CHANGE)
                this->OnNameChanged(T::IDC_NAME);
            return true;
        }
        return code != CBN_SELENDOK || OnBindingChosen(id);
    }

    ChoiceList<GUID> m_dataForms, m_masters, m_properties, m_lineTypes;
};

}  // namespace nodrel
