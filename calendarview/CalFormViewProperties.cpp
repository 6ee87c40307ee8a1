// The properties of the calendar view's data form in the host's property
// frame: a tree of page nodes, one node for an object of one page, a folder
// with a node per page for an object of several.
#include "CalFormView.h"

#include "idl/QMDocumentLibrary.h"

#include <vector>

namespace orvane {

namespace {

// The project cost page of the planning objects.
constexpr CLSID kCalProjectPricePage = kv::MakeGuid("{CE9D43CD-C0BF-44C9-81CB-9C745806C433}");

// The nodes handed to the frame; the names and object arrays are freed here.
struct CalPageNodes {
    std::vector<SPropertyPageNode> nodes;

    ~CalPageNodes()
    {
        for (SPropertyPageNode& node : nodes) {
            SysFreeString(node.caption);
            for (int i = 0; i < node.objectCount && node.objects; ++i)
                if (node.objects[i])
                    node.objects[i]->Release();
            CoTaskMemFree(node.objects);
        }
    }

    // One object in a task-memory array, with a reference of its own.
    static IUnknown** ObjectArray(IUnknown* object) noexcept
    {
        auto** objects = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*)));
        if (objects) {
            objects[0] = object;
            object->AddRef();
        }
        return objects;
    }

    // The pages `pagesOwner` announces, shown over `object` under `name`.
    void Add(IUnknown* pagesOwner, const char16_t* name, IUnknown* object)
    {
        kv::ComPtr<ISpecifyPropertyPages> specify;
        if (!pagesOwner || !object ||
            FAILED(pagesOwner->QueryInterface(ISpecifyPropertyPages::iid, specify.PutVoid())) || !specify)
            return;
        CAUUID pages{};
        if (FAILED(specify->GetPages(&pages)))
            return;
        const std::vector<GUID> list(pages.pElems, pages.pElems + (pages.pElems ? pages.cElems : 0));
        CoTaskMemFree(pages.pElems);
        if (list.empty())
            return;
        const int first = int(nodes.size());
        if (list.size() == 1) {
            nodes.push_back({first, -1, SysAllocString(name), list[0], 1, ObjectArray(object), 0});
            if (!nodes.back().objects)
                nodes.back().objectCount = 0;
            return;
        }
        nodes.push_back({first, -1, SysAllocString(name), GUID{}, 0, nullptr, 1});
        for (const GUID& page : list) {
            nodes.push_back({int(nodes.size()), first, nullptr, page, 1, ObjectArray(object), 0});
            if (!nodes.back().objects)
                nodes.back().objectCount = 0;
        }
    }
};

}  // namespace

HRESULT CCalFormView::ShowProperties(bool selectProjectPage) noexcept
{
    try {
        IForm* form = CachedForm();
        if (!form)
            return E_FAIL;
        CalPageNodes tree;
        kv::ComPtr<IUnknown> formObject;
        form->QueryInterface(IUnknown::iid, formObject.PutVoid());
        kv::Bstr formName;
        form->GetName(&formName);
        tree.Add(formObject.Get(), formName.Get() ? formName.Get() : u"", formObject.Get());
        // The view's own pages (it announces none) over its calendar.
        kv::ComPtr<ICalendarSettings> calendar;
        if (SUCCEEDED(GetCalendarSettings(&calendar)) && calendar)
            tree.Add(static_cast<ISpecifyPropertyPages*>(this), m_title.Get() ? m_title.Get() : u"", calendar.Get());
        if (tree.nodes.empty())
            return S_OK;
        kv::ComPtr<IPropertyFrame> frame;
        if (FAILED(CoCreateInstance(CLSID_PropertyFrame, nullptr, CLSCTX_ALL, IPropertyFrame::iid,
                                    frame.PutVoid())) ||
            !frame)
            return S_OK;
        SPropertyFrameParams params{m_window.m_hWnd, u"Свойства", tree.nodes.data(), int(tree.nodes.size())};
        frame->Show(&params, selectProjectPage ? kCalProjectPricePage : GUID{}, m_readOnly ? TRUE : FALSE);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace orvane
