// The report source.
#include "ReportSource.h"

#include "common/Guarded.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace kvhost {

namespace {

// The comparisons of filter conditions: code, text, operand count.
struct SFilterCompare {
    int code;
    const char16_t* text;
    int operands;
};
// A row's position equals its code, because FormFilterInForce uses the code of a filter line as
// the index into this table. A new comparison therefore goes at the end under the next code, 11,
// and no row can be moved or dropped by itself. The last field is the number of operands: code 7
// takes a lower and an upper bound, code 3 just one.
const SFilterCompare kFilterCompares[] = {
    {0, u"", 0},          {1, u"Равно", 1},       {2, u"Не равно", 1}, {3, u"Больше", 1},
    {4, u"Больше или равно", 1}, {5, u"Меньше", 1}, {6, u"Меньше или равно", 1}, {7, u"В пределах", 2},
    {8, u"Вне", 2},       {9, u"Содержит", 1},    {10, u"Не содержит", 1}};

// The named filters of the process: job rows and resource rows.
std::vector<ReportFilter>& NamedFilters(bool jobFilters)
{
    // Function statics, so both lists outlive the sources and are shared by all of them: a filter
    // made through one source appears in another at that one's next Refresh.
    static std::vector<ReportFilter> jobs, resources;
    return jobFilters ? jobs : resources;
}

// Gives a null pointer when the form is null, the property is not found or it yields no data cell,
// so callers test one result instead of three steps.
kv::ComPtr<_IData> PropertyData(IForm* form, const char16_t* name)
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<_IData> data;
    if (form && SUCCEEDED(form->GetPropertyByName(name, property.GetAddressOf())) && property)
        property->GetDataCell(data.GetAddressOf());
    return data;
}

// The fallback is returned explicitly on failure because a failing get_Int may already have
// written to the variable.
int PropertyInt(IForm* form, const char16_t* name, int fallback)
{
    kv::ComPtr<_IData> data = PropertyData(form, name);
    int value = fallback;
    if (!data || FAILED(data->get_Int(&value)))
        return fallback;
    return value;
}

// The line must not be null; unlike the form in PropertyData it is used without a test.
kv::ComPtr<_IData> CellData(ILine* line, const char16_t* name)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    if (SUCCEEDED(line->GetCellByName(kv::Bstr(name), cell.GetAddressOf())) && cell)
        cell->GetData(data.GetAddressOf());
    return data;
}

std::u16string CellText(ILine* line, const char16_t* name)
{
    kv::Bstr text;
    if (kv::ComPtr<_IData> data = CellData(line, name))
        data->get_String(&text);
    return text.Str();
}

// A missing cell and a stored 0 both give 0, so callers have to read 0 as "not set".
// FormFilterInForce does: comparison code 0 adds no operator, and a Level other than 2 puts the
// condition into group 1.
int CellInt(ILine* line, const char16_t* name)
{
    int value = 0;
    if (kv::ComPtr<_IData> data = CellData(line, name))
        data->get_Int(&value);
    return value;
}

// Dialog of a named filter: its caption.
class CFilterNameDlg : public kv::win::DialogImpl<CFilterNameDlg> {
public:
    enum : int { IDC_CAPTION = 1001 };
    explicit CFilterNameDlg(std::u16string caption) : m_caption(std::move(caption)) {}
    static const KvDialogTemplate& DialogTemplate() noexcept
    {
        static const KvDialogItem items[] = {
            {u"STATIC", u"Наименование фильтра:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 7, 7, 170, 8},
            {u"EDIT", u"", IDC_CAPTION, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 18,
             170, 12},
            {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 71, 38, 50, 14},
            {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 127, 38, 50, 14},
        };
        static const KvDialogTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                        0,
                                        0,
                                        0,
                                        184,
                                        59,
                                        u"Фильтр отчета",
                                        nullptr,
                                        8,
                                        u"MS Shell Dlg",
                                        items,
                                        int(std::size(items))};
        return t;
    }
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
    {
        result = 0;
        // The handler is noexcept while the string work below can throw, so an exception has to
        // end here.
        try {
            if (msg == WM_INITDIALOG) {
                SetDlgItemTextW(m_hWnd, IDC_CAPTION, m_caption.c_str());
                CenterWindow();
                // TRUE in answer to WM_INITDIALOG lets the dialog manager put the focus on the
                // first tab stop, the edit field.
                result = TRUE;
                return true;
            }
            if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
                HWND edit = GetDlgItem(IDC_CAPTION);
                // The reported length leaves out the terminator, so one more unit is reserved and
                // the string is then cut to what was copied: "abc" gets a buffer of 4 and ends
                // with size 3.
                std::u16string text(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
                text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
                if (text.empty())
                    return true;  // a named filter needs a name
                // Set before the dialog ends, since callers read Caption() after DoModal returns.
                // On cancel the caption passed to the constructor stays.
                m_caption = text;
                EndDialog(IDOK);
                return true;
            }
            // Esc and the close box arrive here as IDCANCEL too.
            if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
                EndDialog(IDCANCEL);
                return true;
            }
        } catch (...) {
            // The message counts as handled. If the OK branch threw, EndDialog was not reached, so
            // the dialog stays open with its previous caption.
            return true;
        }
        return false;
    }
    const std::u16string& Caption() const noexcept { return m_caption; }

private:
    std::u16string m_caption;
};

}  // namespace

// Reads the three settings first and then turns each filter line into a condition. Where the lines
// can't be reached, it returns what it has so far: a null form gives the caption, all three flags
// at 1 and two empty groups.
ReportFilter FormFilterInForce(IForm* form)
{
    ReportFilter filter;
    filter.Caption = kv::ToAnsi(u"[Примененный фильтр]");
    // A setting that can't be read counts as 1, and other nonzero values are brought down to 1, so
    // a stored 5 becomes 1 and only a stored 0 clears the flag.
    filter.BothGroups = PropertyInt(form, u"FilterAnd", 1) != 0 ? 1 : 0;
    filter.Group1AllOf = PropertyInt(form, u"FilterLevel1And", 1) != 0 ? 1 : 0;
    filter.Group2AllOf = PropertyInt(form, u"FilterLevel2And", 1) != 0 ? 1 : 0;
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> root;
    if (!form || FAILED(form->GetPropertyByName(u"Filters", property.GetAddressOf())) || !property ||
        FAILED(property->GetDataSet(root.GetAddressOf())) || !root)
        return filter;
    tagCAUNK lines{};
    if (FAILED(root->GetSubLines(GUID{}, &lines, TRUE)))
        return filter;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<IUnknown> item;
        // Attach takes over the reference held in the array without adding one, so each element is
        // released at the end of its pass, also when the pass is cut short by continue. The array
        // block itself is freed after the loop.
        item.Attach(lines.pElems[i]);
        kv::ComPtr<ILine> line;
        if (!item || item->QueryInterface(ILine::iid, line.PutVoid()) != S_OK || !line)
            continue;
        FilterCondition c;
        const int id = CellInt(line.Get(), u"ID");
        c.Field.FieldID = uint16_t(id);
        c.Field.FieldName = CellText(line.Get(), u"Name");
        c.Field.ValueType = CellInt(line.Get(), u"DataType");
        const int code = CellInt(line.Get(), u"CompareOption");
        // Keeps the table index within 1 to 10. With 0 or a code outside the table the condition
        // is still added, but its list of operators stays empty.
        if (code > 0 && code < int(std::size(kFilterCompares)))
            c.Field.Operators.push_back(
                CompareOption{code, kFilterCompares[code].text, kFilterCompares[code].operands});
        // Both bounds are read whatever the operand count, so Operand2 can hold text even for a
        // comparison that takes one operand.
        c.Operand1 = CellText(line.Get(), u"LowerBound");
        c.Operand2 = CellText(line.Get(), u"UpperBound");
        (CellInt(line.Get(), u"Level") == 2 ? filter.Group2 : filter.Group1).push_back(std::move(c));
    }
    CoTaskMemFree(lines.pElems);
    return filter;
}

// Refills the member list in place: a list pointer handed out earlier shows the new contents, but
// references to its former elements are no longer valid. The order, filter in force first and then
// the named ones as stored, is what the indexes of CreateFilter and EditFilter rely on.
ReportFilterList& CReportSource::Refresh(bool jobFilters)
{
    ReportFilterList& list = jobFilters ? m_jobList : m_resourceList;
    list.clear();
    list.push_back(FormFilterInForce(m_form.Get()));
    for (const ReportFilter& named : NamedFilters(jobFilters))
        list.push_back(named);
    return list;
}

HRESULT CReportSource::SetForm(IForm* form, int rowKind) noexcept
{
    if (!form)
        return E_INVALIDARG;
    // The property is fetched just to prove that the form has filters. A form without it is
    // refused before m_form changes, so the previous form stays in use.
    kv::ComPtr<IProperty> filters;
    if (FAILED(form->GetPropertyByName(u"Filters", filters.GetAddressOf())) || !filters)
        return E_FAIL;
    m_form = form;
    m_rowKind = rowKind;
    return S_OK;
}

HRESULT CReportSource::GetFilters(BOOL jobFilters, ReportFilterList** list) noexcept
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    if (!m_form)
        return E_UNEXPECTED;
    return common::Guarded([&] {
        *list = &Refresh(jobFilters != FALSE);
        return S_OK;
    }, E_OUTOFMEMORY);
}

HRESULT CReportSource::CreateFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept
{
    if (!list || !index)
        return E_POINTER;
    if (!m_form)
        return E_UNEXPECTED;
    return common::Guarded([&] {
        // The active window becomes the owner, so it is disabled while the dialog runs.
        CFilterNameDlg dialog(u"");
        if (dialog.DoModal(GetActiveWindow()) != IDOK)
            return E_ABORT;
        // The new filter holds the conditions in force.
        ReportFilter made = FormFilterInForce(m_form.Get());
        made.Caption = kv::ToAnsi(dialog.Caption());
        // Stored before Refresh, which copies the named filters into the list. The new one is thus
        // the last element: with two named filters already there, the list grows to four and the
        // index is 3.
        NamedFilters(jobFilters != FALSE).push_back(made);
        *list = &Refresh(jobFilters != FALSE);
        *index = int((*list)->size()) - 1;
        return S_OK;
    }, E_FAIL);
}

HRESULT CReportSource::EditFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept
{
    if (!list || !index)
        return E_POINTER;
    std::vector<ReportFilter>& named = NamedFilters(jobFilters != FALSE);
    // Element 0, the filter in force, is the form's own and not edited here.
    if (*index < 1 || size_t(*index) > named.size())
        return E_INVALIDARG;
    return common::Guarded([&] {
        // List indexes are one ahead of the named filters because of element 0, so index 3 means
        // named[2].
        ReportFilter& filter = named[size_t(*index) - 1];
        CFilterNameDlg dialog(kv::FromAnsi(filter.Caption));
        if (dialog.DoModal(GetActiveWindow()) != IDOK)
            return E_ABORT;
        // Changes the stored filter and not its copy in the list, which Refresh would overwrite.
        // The conditions stay as they were when the filter was created.
        filter.Caption = kv::ToAnsi(dialog.Caption());
        *list = &Refresh(jobFilters != FALSE);
        return S_OK;
    }, E_FAIL);
}

}  // namespace kvhost
