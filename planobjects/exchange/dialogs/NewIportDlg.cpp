/*
 * Shows an exchange document as a tree of check boxes and hands back what the user ticked.
 * Initialisation prepares the tree, swaps the placeholder for the options page of the document's
 * kind and fills the tree from the XML file. Sections and positions get numbers as they are
 * inserted, and OK collects the numbers of the ticked items together with the page's options. A
 * load that fails with a message stores it in m_failure and closes the dialog as cancelled, so a
 * caller can tell it from an ordinary cancel by that text.
 */
#include "exchange/dialogs/NewIportDlg.h"

#include "exchange/ImportCommon.h"
#include "exchange/StatusText.h"
#include "exchange/ravix/ExchangeFactorSet.h"
#include "exchange/ravix/ExchangeWriter.h"

#include <kvcom/text.h>

namespace osgard {

namespace {

// The texts of the Properties ids 151, 100 and 101 (the last of each wins).
struct FormCaption {
    std::u16string id151, id100, id101;
};

FormCaption ReadFormCaptionParts(const CXmlNode& properties)
{
    // Parts whose id does not occur stay empty, and BuildTree still joins the three with spaces.
    FormCaption caption;
    // Blank text between the properties is passed over.
    ForEachChildNamed(properties, u"Property", [&](const CXmlNode& property) {
        BSTR id = nullptr, value = nullptr;
        // A property counts only if both attributes can be read. Otherwise it is passed over
        // without an error.
        if (property.GetAttribute(u"id", &id) == S_OK && property.GetAttribute(u"value", &value) == S_OK) {
            const std::u16string_view key(id, kv::StrLen(id));
            const std::u16string text(value, kv::StrLen(value));
            if (key == u"151")
                caption.id151 = text;
            else if (key == u"100")
                caption.id100 = text;
            else if (key == u"101")
                caption.id101 = text;
        }
        // Freed on both paths, because the first attribute may have been read when the second was
        // not. SysFreeString accepts null.
        SysFreeString(id);
        SysFreeString(value);
    });
    return caption;
}

}  // namespace

CNewIportDlg::CNewIportDlg(IForm* form, std::u16string path, StructureKind kind)
    : m_form(form), m_path(std::move(path)), m_kind(kind)
{
}

std::u16string CNewIportDlg::RootCaption(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"\\/");
    const size_t dot = path.find_last_of(u'.');
    const size_t from = slash == std::u16string::npos ? 0 : slash + 1;
    // A dot before the file name belongs to a folder. In "C:\a.b\file" the dot is at 4 and the
    // name starts at 7, so the fixed caption is used.
    if (dot == std::u16string::npos || dot < from)
        return u"Смета";
    // Only the last extension goes: "C:\docs\plan.v2.xml" gives "plan.v2". A name such as ".xml"
    // gives an empty caption.
    return path.substr(from, dot - from);
}

void CNewIportDlg::OnInitDialog() noexcept
{
    RECT area{};
    HWND active = GetActiveWindow();
    CenterWindow(active && active != m_hWnd ? active : nullptr);
    HWND tree = GetDlgItem(IDC_STRUCTURE_TREE);
    m_tree.SubclassWindow(tree);
    const LONG_PTR style = GetWindowLongPtrW(tree, GWL_STYLE);
    // The style is cleared and then set again, so that the second call is a real change of style
    // even if the template already had it. This must come before items are inserted.
    SetWindowLongPtrW(tree, GWL_STYLE, style & ~LONG_PTR(TVS_CHECKBOXES));
    SetWindowLongPtrW(tree, GWL_STYLE, style | TVS_CHECKBOXES);
    // Without a path there is nothing to load: the tree stays empty and no options page is
    // created, which is why OnOK tests the page windows.
    if (m_path.empty())
        return;
    HWND place = GetDlgItem(IDC_PAGE_PLACE);
    GetWindowRect(place, &area);
    // Turns the two corners of the rectangle from screen to dialog client coordinates, which is
    // what SetWindowPos expects for a child window.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    HWND page = m_kind == StructureKind::Estimates ? m_estimatePage.Create(m_hWnd) : m_actsPage.Create(m_hWnd);
    if (page) {
        // The page takes the placeholder's place and its identifier.
        SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ::DestroyWindow(place);
        SetWindowLongPtrW(page, GWLP_ID, IDC_PAGE_PLACE);
        ShowWindow(page, SW_SHOW);
    }
    // This method is noexcept, so an exception that got past these handlers would end the process.
    try {
        BuildTree(RootCaption(m_path));
    } catch (const RaisedText& text) {
        m_failure = text;
        OnCancel();
    } catch (const ExchangeError&) {
        // A document that breaks off: the tree shows what was read.
    } catch (...) {
        m_failure = kErrFileLoad;
        OnCancel();
    }
}

void CNewIportDlg::BuildTree(const std::u16string& caption)
{
    // The document item is inserted before loading, so it is there even when the document turns
    // out to be of a wrong type. It and the form items carry the number 0.
    HTREEITEM root = m_tree.InsertChecked(caption.c_str(), TVI_ROOT, 0);
    TemporaryStatus status(u"Построение дерева...");
    WaitCursor wait;
    kv::ComPtr<IXMLDOMDocument> document = LoadImportDocument(m_path);
    CXmlDocument holder;
    holder.Attach(document.Get());
    CXmlNode rootElement;
    if (holder.SelectNode(u"RavixExchange", &rootElement) != S_OK &&
        holder.SelectNode(u"RidazUzezizez", &rootElement) != S_OK) {
        // The dialog stays open after this message, with the document item alone in the tree.
        MessageBoxW(GetActiveWindow(), u"Некорректный тип документа", u"Ошибка импорта", MB_OK | MB_ICONERROR);
        return;
    }
    RequiredChildNamed(rootElement, u"Form");
    // Both counters run on across the forms of the document. Sections take 2000000, 2000001 and so
    // on, positions take 1, 2, 3, so the two ranges stay apart as long as there are fewer than
    // 2000000 positions. The importer's numbering has to agree with this order for the ticks to
    // mean the same items.
    int sectionNumber = 2000000, counter = 0;
    ForEachChildNamed(rootElement, u"Form", [&](const CXmlNode& form) {
        const FormCaption parts = ReadFormCaptionParts(ChildNamed(form, u"Properties"));
        const std::u16string formCaption = parts.id151 + u" " + parts.id100 + u" " + parts.id101;
        HTREEITEM formItem = m_tree.InsertChecked(formCaption.c_str(), root, 0);
        const std::u16string type = AttrText(form, u"type");
        // Forms of other types keep their caption item but get no sections, and they use up no
        // numbers.
        if (type != u"local" && type != u"act")
            return;
        ForEachChildNamed(RequiredChildNamed(form, u"Sections"), u"Section", [&](const CXmlNode& section) {
            // The name40 text is preferred, and name is needed only when that is empty.
            std::u16string title = AttrText(section, u"name40");
            if (title.empty())
                title = RequiredAttributeText(section, u"name");
            HTREEITEM sectionItem = m_tree.InsertChecked(title.c_str(), formItem, sectionNumber);
            ForEachChildNamed(section, u"ExpenseTable",
                              [&](const CXmlNode& table) { AddPositionItems(table, sectionItem, counter); });
            ++sectionNumber;
        });
    });
}

void CNewIportDlg::AddPositionItems(const CXmlNode& table, HTREEITEM parent, int& counter)
{
    ForEachChildNamed(ChildNamed(table, u"Positions"), u"Position", [&](const CXmlNode& position) {
        // The number is taken before the position is examined, so skipped positions use one up
        // too. With an expense, an unknown type and a material, the items get 1 and 3.
        const int number = ++counter;
        CXmlNode element;
        if (m_kind == StructureKind::Estimates) {
            std::u16string type = RequiredAttributeText(position, u"type");
            if (type == u"expense" || type == u"material" || type == u"machine" || type == u"transport" ||
                type == u"lading" || type == u"unloading") {
                // The child element is named like the type but with a capital: "expense" leads to
                // "Expense". The subtraction is enough because the accepted types all start with a
                // small Latin letter.
                type[0] = char16_t(type[0] - (u'a' - u'A'));
                element = RequiredChildNamed(position, type.c_str());
            } else {
                return;
            }
        } else {
            // Acts are not asked for a type here: the first of these children that is present
            // decides, in this order.
            for (const char16_t* name : {u"Expense", u"Material", u"Machine", u"Transport", u"Lading", u"Unloading"})
                if ((element = ChildNamed(position, name)).IsValid())
                    break;
            if (!element.IsValid())
                return;
        }
        const std::u16string text = RequiredAttributeText(element, u"code") + u" " + RequiredAttributeText(element, u"name");
        m_tree.InsertChecked(text.c_str(), parent, number);
    });
}

void CNewIportDlg::OnOK() noexcept
{
    // Ticks and page options are read before EndDialog, while the windows still exist.
    m_result = m_tree.GetCheckedItems();
    if (m_kind == StructureKind::Estimates && m_estimatePage.m_hWnd)
        m_estimatePage.ReadOptions();
    if (m_kind == StructureKind::Acts && m_actsPage.m_hWnd)
        m_replacePerformance = IsChecked(m_actsPage.m_hWnd, IDC_DELETE_EXISTING);
    m_tree.UnsubclassWindow();
    EndDialog(IDOK);
}

void CNewIportDlg::OnCancel() noexcept
{
    // m_result is left untouched, so a cancelled dialog returns no items. OnInitDialog also comes
    // here when loading fails.
    m_tree.UnsubclassWindow();
    EndDialog(IDCANCEL);
}

bool CNewIportDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        // TRUE lets the dialog manager set the initial focus itself.
        result = TRUE;
        return true;
    case WM_CLOSE:
        OnCancel();
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace osgard
