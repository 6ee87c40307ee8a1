#include "Export.h"

#include "Errors.h"
#include "PlanSession.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

#include <cctype>
#include <cstring>

namespace korvelt {

namespace {

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    if (text.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i])
            return false;
    return true;
}

// The controls of "Экспорт в Ravix Exchange".
enum RavixControl : int {
    kRavixAct = 513,
    kRavixCommon = 420,
    kRavixTopLevel = 421,
    kRavixEveryGroup = 422,
    kRavixLowestOnly = 242,
};

void AnswerRavixDialog(const RavixChoice& choice)
{
    kv::win::OnDialog(u"Экспорт в Ravix Exchange", [choice](HWND dialog) {
        if (choice.act)
            kv::win::PressButton(dialog, kRavixAct);
        const int sections[] = {kRavixCommon, kRavixTopLevel, kRavixEveryGroup};
        kv::win::PressButton(dialog, sections[choice.sections]);
        if (choice.allGroups)
            kv::win::PressButton(dialog, kRavixLowestOnly);
        kv::win::PressButton(dialog, IDOK);
    });
}

}  // namespace

int RunExport(const std::string& planPath, const std::string& outPath, const RavixChoice& ravix, std::FILE* out,
              Progress* progress)
{
    const bool xml = EndsWith(outPath, ".xml");
    const bool exchange = EndsWith(outPath, ".rvx") || EndsWith(outPath, ".arp");
    if (!xml && !exchange)
        throw CliError(kExitUsage, "экспорт пишет файл MS Project (.xml) или Ravix Exchange (.rvx, .arp): " + outPath);
    if (ravix.sections < 0 || ravix.sections > 2)
        throw CliError(kExitUsage, "--sections: 0, 1 или 2");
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
    if (exchange)
        AnswerRavixDialog(ravix);
    const HRESULT hr = exchange ? module->ExportRavix(objects.Get()) : module->ExportProject(objects.Get());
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
