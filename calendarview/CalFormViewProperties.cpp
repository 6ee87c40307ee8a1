// The properties of the calendar view's data form in the host's property
// frame: a tree of page nodes, one node for an object of one page, a folder
// with a node per page for an object of several.
#include "CalFormView.h"

#include "common/Guarded.h"
#include "idl/QMDocumentLibrary.h"
#include "kit/PropertyPageTree.h"

#include <string>

namespace orvane {

namespace {

// The pages `pagesOwner` announces, shown over `object` under `name`.
void AddCalPages(tavrin::kit::PropertyPageTree& tree, IUnknown* pagesOwner, const char16_t* name,
                 IUnknown* object)
{
    kv::ComPtr<ISpecifyPropertyPages> specify;
    if (!pagesOwner || !object ||
        FAILED(pagesOwner->QueryInterface(ISpecifyPropertyPages::iid, specify.PutVoid())) || !specify)
        return;
    tree.AddPages(specify.Get(), object, name, false);
}

}  // namespace

HRESULT CCalFormView::ShowProperties(bool selectProjectPage) noexcept
{
    return common::Guarded([&] {
        IForm* form = CachedForm();
        if (!form)
            return E_FAIL;
        tavrin::kit::PropertyPageTree tree;
        kv::ComPtr<IUnknown> formObject;
        form->QueryInterface(IUnknown::iid, formObject.PutVoid());
        kv::Bstr formName;
        form->GetName(&formName);
        AddCalPages(tree, formObject.Get(), formName.Get() ? formName.Get() : u"", formObject.Get());
        // The view's own pages (it announces none) over its calendar.
        kv::ComPtr<ICalendarSettings> calendar;
        if (SUCCEEDED(GetCalendarSettings(&calendar)) && calendar)
            AddCalPages(tree, static_cast<ISpecifyPropertyPages*>(this), m_title.Get() ? m_title.Get() : u"", calendar.Get());
        if (tree.Nodes().empty())
            return S_OK;
        kv::ComPtr<IPropertyFrame> frame;
        if (FAILED(CoCreateInstance(CLSID_PropertyFrame, nullptr, CLSCTX_ALL, IPropertyFrame::iid,
                                    frame.PutVoid())) ||
            !frame)
            return S_OK;
        SPropertyFrameParams params{m_window.m_hWnd, u"Свойства", tree.Nodes().data(), int(tree.Nodes().size())};
        frame->Show(&params, selectProjectPage ? tavrin::kit::kProjectPricePage : GUID{}, m_readOnly ? TRUE : FALSE);
        return S_OK;
    }, E_OUTOFMEMORY);
}

}  // namespace orvane
