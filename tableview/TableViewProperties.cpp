// The properties of the data form and of the one selected line, in the
// host's tree-structured property frame.
#include "TableViewObject.h"

#include "kit/PropertyPageTree.h"

#include <kvcom/ole.h>

#include <string>
#include <vector>

namespace tavrin {

void CTableFormViewObject::ShowProperties(const GUID& initialPage) noexcept
{
    kv::ComPtr<IForm> form;
    if (FAILED(GetDataForm(form.GetAddressOf())) || !form)
        return;
    kit::PropertyPageTree tree;
    try {
        kv::ComPtr<ISpecifyPropertyPages> formPages;
        kv::ComPtr<IUnknown> formObject;
        // Both interfaces are needed: one lists the pages, the other is the object they work on.
        // If either is missing, the form's pages are left out and the method goes on to the
        // selected line.
        if (SUCCEEDED(form->QueryInterface(ISpecifyPropertyPages::iid, formPages.PutVoid())) &&
            SUCCEEDED(form->QueryInterface(IUnknown::iid, formObject.PutVoid()))) {
            kv::Bstr name;
            form->GetName(&name);
            tree.AddPages(formPages.Get(), formObject.Get(), std::u16string(name.View()), false);
        }
        const CTableSelection& selection = m_source.Selection();
        if (selection.Items().empty())
            return;
        if (selection.Items().size() > 1) {
            MessageBoxW(Window(), u"Нельзя отобразить свойства\nпри выборе более одной строки\nв таблице...",
                        u"Ошибка", MB_ICONWARNING);
            return;
        }
        // The line of the one item, when it is a leaf of the root's type.
        const SSelItem& item = selection.Items().front();
        const model::CMasterView* masterView = Model().FindMasterViewByID(item.master);
        // A selected master or row that the model no longer finds gives a null lineView, which the
        // condition below turns into no line pages instead of an error.
        const model::CLineView* lineView = masterView ? masterView->FindLineViewByID(item.line) : nullptr;
        kv::ComPtr<ILine> root;
        kv::ComPtr<ILine> line;
        GUID rootType{};
        if (lineView && m_source.GetDataSet(masterView, root.GetAddressOf()) && SUCCEEDED(root->GetType(&rootType)) &&
            SUCCEEDED(root->GetSubLine(lineView->lineId, line.GetAddressOf())) && line) {
            int subLines = 0;
            GUID lineType{};
            // The line keeps its pages only if it has the root's type and no sub-lines of that
            // type. For example, a count of 2 clears the pointer, and so does a failed call, since
            // the line could not be confirmed as a leaf; the form's pages collected above stay.
            if (FAILED(line->GetSubLineCount(rootType, &subLines, TRUE)) || subLines != 0 ||
                FAILED(line->GetType(&lineType)) || lineType != rootType)
                line = nullptr;
        } else {
            line = nullptr;
        }
        kv::ComPtr<ISpecifyPropertyPages> linePages;
        kv::ComPtr<IUnknown> lineObject;
        if (line && SUCCEEDED(line->QueryInterface(ISpecifyPropertyPages::iid, linePages.PutVoid())) &&
            SUCCEEDED(line->QueryInterface(IUnknown::iid, lineObject.PutVoid()))) {
            kv::Bstr typeName;
            line->GetTypeName(&typeName);
            tree.AddPages(linePages.Get(), lineObject.Get(), std::u16string(typeName.View()), true);
        }
    } catch (...) {
        // Building the strings and the page tree can run out of memory, and an exception leaving
        // this noexcept method would end the program. The request is dropped without showing a
        // frame.
        return;
    }
    // This is a reference into the tree, and the frame receives a raw pointer to the same nodes.
    // The tree is therefore declared outside the try block and must stay alive and unchanged until
    // Show returns.
    std::vector<SPropertyPageNode>& nodes = tree.Nodes();
    if (nodes.empty())
        return;
    kv::ComPtr<IPropertyFrame> frame;
    if (FAILED(CoCreateInstance(CLSID_PropertyFrame, nullptr, CLSCTX_ALL, IPropertyFrame::iid, frame.PutVoid())) ||
        !frame)
        return;
    SPropertyFrameParams params{Window(), u"Свойства", nodes.data(), int(nodes.size())};
    // The view's read-only state goes along with the requested first page, so the frame learns of
    // it when it opens.
    frame->Show(&params, initialPage, Model().GetReadOnly() ? TRUE : FALSE);
}

}  // namespace tavrin
