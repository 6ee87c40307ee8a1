// The way from a line of the plan up to its document.
#include "PlanContext.h"

namespace osgard::pages {

namespace {

// Sub-lines hang below lines; a plan is never this deep, so a host chain
// longer than this is a loop.
constexpr int kMaxDepth = 4096;

}  // namespace

kv::ComPtr<IMaster> MasterOf(ILine* line) noexcept
{
    kv::ComPtr<ILine> current(line);
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        kv::ComPtr<IUnknown> host;
        if (FAILED(current->GetHost(host.GetAddressOf())) || !host)
            return nullptr;
        kv::ComPtr<ILine> parent = host.As<ILine>();
        if (!parent)
            return host.As<IMaster>();
        current = parent;
    }
    return nullptr;
}

kv::ComPtr<IQMDocument> DocumentOfMaster(IMaster* master) noexcept
{
    if (!master)
        return nullptr;
    kv::ComPtr<IUnknown> form;
    if (FAILED(master->GetHost(form.GetAddressOf())) || !form)
        return nullptr;
    kv::ComPtr<IForm> asForm = form.As<IForm>();
    kv::ComPtr<IUnknown> manager;
    if (!asForm || FAILED(asForm->GetHost(manager.GetAddressOf())) || !manager)
        return nullptr;
    kv::ComPtr<IFormManager> asManager = manager.As<IFormManager>();
    kv::ComPtr<IUnknown> document;
    if (!asManager || FAILED(asManager->GetHost(document.GetAddressOf())) || !document)
        return nullptr;
    return document.As<IQMDocument>();
}

kv::ComPtr<IQMDocument> DocumentOf(ILine* line) noexcept
{
    kv::ComPtr<IMaster> master = MasterOf(line);
    return DocumentOfMaster(master.Get());
}

bool LineTypeId(IQMDocument* document, const char16_t* name, GUID& id) noexcept
{
    if (!document)
        return false;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ILineTypeInfo> info;
    if (FAILED(document->GetTypeManager(types.GetAddressOf())) || !types ||
        FAILED(types->GetLineTypeInfoByName(name, info.GetAddressOf())) || !info)
        return false;
    return SUCCEEDED(info->GetTypeID(&id));
}

}  // namespace osgard::pages
