#include "ExchangeModule.h"

#include "Errors.h"
#include "PlanSession.h"

#include <kvcom/module.h>

namespace korvelt {

kv::ComPtr<_IKvtImportExport> CreateExchangeModule()
{
    kv::ComPtr<_IKvtImportExport> module;
    if (HRESULT hr = kv::CreateByProgId(u"KVT.PlanObj.ImportExportModule", _IKvtImportExport::iid, module.PutVoid());
        FAILED(hr) || !module)
        throw CliError(kExitFile, "Нет модуля импорта/экспорта: " + FailureText(hr));
    return module;
}

kv::ComPtr<IOuterObjects> ExchangeOuterObjects(PlanSession& plan)
{
    kv::ComPtr<IOuterObjects> objects;
    if (HRESULT hr = CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, objects.PutVoid());
        FAILED(hr) || !objects)
        throw CliError(kExitFile, "Нет коллекции внешних объектов: " + FailureText(hr));
    kv::ComPtr<IDispatch> form;
    plan.Form()->QueryInterface(IDispatch::iid, form.PutVoid());
    objects->Add(u"Form", form.Get());
    return objects;
}

}  // namespace korvelt
