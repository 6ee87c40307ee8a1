// The master view type page.
#include "designer/MasterTblViewTypeInfoPage.h"

#include "types/TypeRecords.h"

namespace tavrin::designer {

// Shows a master view type on its property page and writes the user's changes back. Fill reads
// m_edited into the controls; OnPageCommand stores a change in m_edited at once and then calls
// ElementChanged, so no separate apply step exists here. Entries of the property combo and of the
// line view list carry an index into m_propertyIds or m_lineViewIds, so a vector and its control
// must be rebuilt together. The properties on offer depend on the data master type, which is why a
// new type resets the property and refills that combo.
void CMasterTblViewTypeInfoPage::OnInit() noexcept
{
    // Each button list ends with -1. ID_TYPE_GOTO sits on both bars, so OnPageCommand has to look
    // at the bar the command came from.
    static const int kGoto[] = {ID_TYPE_GOTO, -1};
    static const int kLineButtons[] = {ID_TYPE_ADD, ID_TYPE_DELETE, ID_TYPE_GOTO, -1};
    CreateToolbarAt(IDC_DATA_MASTER_PLACE, IDC_TOOLBAR_FIRST, kGoto);
    CreateToolbarAt(IDC_LINES_PLACE, IDC_TOOLBAR_SECOND, kLineButtons);
}

// Offers the properties of the stored data master type. "Нет" is selected first and gives way only
// to a listed property equal to the stored one, so a failed lookup shows "Нет" while m_edited
// stays unchanged.
void CMasterTblViewTypeInfoPage::FillProperties() noexcept
{
    HWND combo = GetDlgItem(IDC_PROPERTY);
    Reset(combo, ListKind::Combo);
    m_propertyIds.clear();
    // The vector can throw when memory runs out, and an exception leaving a noexcept method would
    // end the process. The entries added so far remain usable.
    try {
        m_propertyIds.push_back(GUID_NULL);
        Select(combo, ListKind::Combo, AddEntry(combo, ListKind::Combo, u"Нет", 0));
        GUID current{}, dataMaster{};
        kv::ComPtr<IMasterTypeInfo> master;
        CAUUID ids{};
        if (FAILED(m_edited->GetLinesPropID(&current)) || FAILED(m_edited->GetDataMasterTypeID(&dataMaster)) ||
            !m_types || FAILED(m_types->GetMasterTypeInfo(dataMaster, &master)) || !master ||
            FAILED(master->GetPropertyIDs(&ids)))
            return;
        for (const GUID& id : TakeIds(ids)) {
            kv::ComPtr<IPropertyInfo> property;
            kv::Bstr name;
            if (FAILED(master->GetPropertyInfo(id, &property)) || !property || FAILED(property->GetName(&name)))
                continue;
            m_propertyIds.push_back(id);
            // The zero GUID holds index 0, so the first listed property gets index 1. A skipped
            // property takes no slot: if the second of three fails, the third gets index 2. The
            // answer is the position in the control, which is what Select needs.
            const int at = AddEntry(combo, ListKind::Combo, name.View(), m_propertyIds.size() - 1);
            if (at >= 0 && id == current)
                Select(combo, ListKind::Combo, at);
        }
    } catch (...) {
    }
}

void CMasterTblViewTypeInfoPage::FillLineViews() noexcept
{
    HWND list = GetDlgItem(IDC_LINE_VIEWS);
    const int remembered = SelectedPosition(list, ListKind::List);
    Reset(list, ListKind::List);
    m_lineViewIds.clear();
    CAUUID ids{};
    if (FAILED(m_edited->GetLineViewTypeIDs(&ids)))
        return;
    try {
        m_lineViewIds = TakeIds(ids);
        for (size_t i = 0; i < m_lineViewIds.size(); ++i) {
            kv::ComPtr<ILineTblViewTypeInfo> line;
            kv::Bstr name;
            if (SUCCEEDED(m_edited->GetLineViewTypeInfo(m_lineViewIds[i], &line)) && line)
                line->GetTypeName(&name);
            // Added even when the name could not be read, so the line view type can still be
            // chosen and deleted.
            AddEntry(list, ListKind::List, name.View(), i);
        }
    } catch (...) {
    }
    SelectRemembered(list, ListKind::List, remembered);
}

bool CMasterTblViewTypeInfoPage::ChosenLineView(GUID& id) const noexcept
{
    const int index = SelectedIndex(GetDlgItem(IDC_LINE_VIEWS), ListKind::List);
    if (index < 0 || size_t(index) >= m_lineViewIds.size())
        return false;
    id = m_lineViewIds[size_t(index)];
    return true;
}

void CMasterTblViewTypeInfoPage::Fill() noexcept
{
    if (!m_edited)
        return;
    ShowName();
    GUID current{};
    m_edited->GetDataMasterTypeID(&current);
    FillDataTypes(
        IDC_DATA_MASTER, current, [this](CAUUID* ids) { return m_types->GetMasterTypeIDs(ids); },
        [this](const GUID& id, GUID* typeId, BSTR* typeName) {
            kv::ComPtr<IMasterTypeInfo> info;
            return SUCCEEDED(m_types->GetMasterTypeInfo(id, &info)) && info && SUCCEEDED(info->GetTypeID(typeId)) &&
                   SUCCEEDED(info->GetTypeName(typeName));
        });
    // Works from the type stored in m_edited, not from the combo filled above.
    FillProperties();
    if (m_types) {
        int flags = 0;
        m_edited->GetFlags(&flags);
        CheckDlgButton(m_hWnd, IDC_ROOT, (flags & types::MASTER_VIEW_ROOT) ? BST_CHECKED : BST_UNCHECKED);
    }
    FillLineViews();
}

bool CMasterTblViewTypeInfoPage::OnPageCommand(WORD id, WORD code, HWND from, LRESULT& result) noexcept
{
    result = 0;
    switch (id) {
    case IDC_DATA_MASTER: {
        if (code != CBN_SELENDOK)
            return false;
        GUID chosen{}, current{};
        // CBN_SELENDOK also arrives when the user picks the entry that was already selected;
        // without this comparison that would clear the lines property and report a change.
        if (!ChosenDataType(IDC_DATA_MASTER, chosen) || FAILED(m_edited->GetDataMasterTypeID(&current)) ||
            chosen == current)
            return true;
        m_edited->SetDataMasterTypeID(chosen);
        // The old property was chosen among those of the previous data master type, so it is
        // dropped before the combo is refilled and "Нет" comes up selected.
        m_edited->SetLinesPropID(GUID_NULL);
        FillProperties();
        ElementChanged();
        return true;
    }
    case IDC_PROPERTY: {
        if (code != CBN_SELENDOK)
            return false;
        const int index = SelectedIndex(GetDlgItem(IDC_PROPERTY), ListKind::Combo);
        GUID current{};
        if (index < 0 || size_t(index) >= m_propertyIds.size() || FAILED(m_edited->GetLinesPropID(&current)) ||
            current == m_propertyIds[size_t(index)])
            return true;
        m_edited->SetLinesPropID(m_propertyIds[size_t(index)]);
        ElementChanged();
        return true;
    }
    case IDC_ROOT: {
        if (code != BN_CLICKED)
            return false;
        int flags = 0;
        if (FAILED(m_edited->GetFlags(&flags)))
            return true;
        const bool checked = IsDlgButtonChecked(m_hWnd, IDC_ROOT) == BST_CHECKED;
        // The masked value must become a bool first: with a mask of 4, say, a set flag would give
        // 4, which never equals true.
        if (checked == ((flags & types::MASTER_VIEW_ROOT) != 0))
            return true;
        // Changes the root bit alone and keeps the other flags as they were read.
        m_edited->SetFlags(checked ? flags | types::MASTER_VIEW_ROOT : flags & ~types::MASTER_VIEW_ROOT);
        ElementChanged();
        return true;
    }
    case ID_TYPE_ADD: {
        kv::ComPtr<ILineTblViewTypeInfo> added;
        m_edited->CreateLineViewType(&added);
        // Reads the list back from m_edited instead of patching it, so the entries and
        // m_lineViewIds stay in step.
        FillLineViews();
        ElementChanged();
        return true;
    }
    case ID_TYPE_DELETE: {
        GUID chosen{};
        if (!ChosenLineView(chosen))
            return true;
        m_edited->DeleteLineViewType(chosen);
        FillLineViews();
        ElementChanged();
        return true;
    }
    case ID_TYPE_GOTO: {
        GUID target{};
        // Without a source window the bar is 0, which matches neither toolbar, and the command
        // does nothing. The second bar shows the chosen line view type, the first the data master
        // type.
        const int bar = from ? GetDlgCtrlID(from) : 0;
        if (bar == IDC_TOOLBAR_SECOND && ChosenLineView(target))
            ShowElement(target);
        else if (bar == IDC_TOOLBAR_FIRST && SUCCEEDED(m_edited->GetDataMasterTypeID(&target)))
            ShowElement(target);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tavrin::designer
