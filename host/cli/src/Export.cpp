#include "Export.h"

#include "Errors.h"
#include "PlanSession.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

namespace korvelt {

int RunExport(const std::string& planPath, const std::string& outPath, std::FILE* out, Progress* progress)
{
    const bool xml = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".xml") == 0;
    if (!xml)
        throw CliError(kExitUsage, "экспорт пишет файл MS Project (.xml): " + outPath);
    PlanSession plan(progress);
    plan.Open(planPath);
    kv::ComPtr<_IKvtImportExport> module;
    if (HRESULT hr = kv::CreateByProgId(u"KVT.PlanObj.ImportExportModule", _IKvtImportExport::iid, module.PutVoid());
        FAILED(hr) || !module)
        throw CliError(kExitFile, HresultText(hr) + ": нет модуля импорта/экспорта");
    kv::ComPtr<IOuterObjects> objects;
    if (HRESULT hr = CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, objects.PutVoid());
        FAILED(hr) || !objects)
        throw CliError(kExitFile, HresultText(hr) + ": нет коллекции внешних объектов");
    kv::ComPtr<IDispatch> form;
    plan.Form()->QueryInterface(IDispatch::iid, form.PutVoid());
    objects->Add(u"Form", form.Get());

    // The user answers the save dialog with the file named on the command
    // line, and so also agrees to replace it.
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(outPath));
    kv::win::QueueMessageBoxAnswer(IDYES);
    const HRESULT hr = module->ExportProject(objects.Get());
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        if ((box.type & MB_TYPEMASK) == MB_YESNO)
            continue;  // the overwrite question, answered above
        else
            std::fprintf(out, "%s\n", kv::ToUtf8(box.text).c_str());
    if (FAILED(hr))
        throw CliError(kExitFile, HresultText(hr) + ": экспорт не выполнен");
    return kExitOk;
}

}  // namespace korvelt
