/*
 * Carries the imports from file choice to the call that reads the data. Each routine shows a file
 * dialog, stores what the import needs in the shared module state and then calls an import
 * function with the chosen options. ImportRavixSteps does the most: it may convert the file first,
 * check its content and let the user pick sections. A cancelled dialog gives S_OK, while failures
 * are either raised as texts or returned as codes once dealt with here.
 */
#include "exchange/ImportSteps.h"

#include "exchange/Converter.h"
#include "common/files/SafeFile.h"
#include "exchange/ImportCommon.h"
#include "exchange/ModuleServices.h"
#include "exchange/dialogs/ImportFileDlg.h"
#include "exchange/dialogs/ImportResDlg.h"
#include "exchange/dialogs/NewIportDlg.h"
#include "exchange/ravix/ExportRavix.h"
#include "exchange/ravix/RavixImport.h"
#include "exchange/vso/VsoImport.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <sys/stat.h>

#include <optional>

namespace osgard {

namespace {

// stat follows links, so a link to a regular file passes and a folder does not.
bool ImportFileExists(const std::u16string& path)
{
    struct stat st {};
    return stat(kv::ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The scratch file already exists before the converter runs, so its presence proves nothing; a
// size above zero shows that something was written.
bool ConvertedFileReady(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The file the user chose in the dialog; nothing when the dialog was
// cancelled or the file is not there (which the user is told).
std::optional<std::u16string> ChooseImportFile(HWND owner, CImportFileDlg& dialog)
{
    if (RunFileDialog(owner, dialog) != IDOK)
        return std::nullopt;
    if (!ImportFileExists(dialog.ChosenPath())) {
        MessageBoxW(owner, kErrFileMissing, u"Ошибка", MB_OK | MB_ICONWARNING);
        return std::nullopt;
    }
    return dialog.ChosenPath();
}

// Clearing first drops the ticks of an earlier import; duplicates in the list merge in the set.
void CopySelection(const std::vector<int>& checked, ImportExportState& module)
{
    module.importSelection.clear();
    module.importSelection.insert(checked.begin(), checked.end());
}

}  // namespace

HRESULT ImportVsoSteps(IForm* form, HWND owner, ImportExportState& module)
{
    CImportVsoDlg dialog;
    const std::optional<std::u16string> path = ChooseImportFile(owner, dialog);
    if (!path)
        return S_OK;
    module.calculationName = CalculationName(*path);
    ImportVsoFile(module, form, *path, dialog.deleteExisting);
    return S_OK;
}

// Handles estimates, acts and resources, as chosen in the file dialog. The module's fields are
// filled before the import functions run, because those receive them through module.
HRESULT ImportRavixSteps(IForm* form, HWND owner, ImportExportState& module)
{
    FileFilter filter = {{u"Документы Ravix Exchange (*.rvx)", u"*.rvx"}};
    struct stat st {};
    // The ".arp" type is offered only when something exists at the converter's path.
    if (stat(GetConverterPath().c_str(), &st) == 0)
        filter.push_back({u"Текстовый файл (*.arp)", u"*.arp"});
    // Just one case comes round again: a document without the required forms, after which the user
    // can choose another file. Other outcomes return or raise. The dialog is built anew each time,
    // so its options start afresh.
    for (;;) {
        CNewImportVsoDlg dialog(filter);
        const std::optional<std::u16string> choice = ChooseImportFile(owner, dialog);
        if (!choice)
            return S_OK;
        const std::u16string chosen = *choice;
        // An ".arp" file is read from an exchange file that the converter
        // writes: ours, made exclusively and removed on every way out.
        std::optional<common::ScratchFile> converted;
        // path is what gets read and chosen is what the user picked. For "work.arp" path becomes
        // the scratch file's name, while the calculation is still named from "work.arp".
        std::u16string path = chosen;
        if (IsArpPath(chosen)) {
            const std::string arp = kv::ToUtf8(chosen);
            converted.emplace(arp, ".rvx");
            if (converted->Path().empty())
                throw RaisedText(kErrFileAccess);
            // This failure and the next are returned, not raised, so Reported adds no message of
            // its own.
            if (!RunConverter(ConverterArguments(false, converted->Path(), arp)))
                return E_FAIL;
            if (!ConvertedFileReady(converted->Path())) {
                MessageBoxW(owner, u"Ошибка импорта. Конвертация файла не удалась.", u"Ошибка",
                            MB_OK | MB_ICONWARNING);
                return E_FAIL;
            }
            path = kv::FromUtf8(converted->Path());
        }
        // Resources can be imported from a document without estimate forms, so they skip this
        // test; estimates and acts share it and differ in the message.
        if (dialog.kind != ImportDataKind::Resources && !HasEstimateForms(path)) {
            MessageBoxW(GetActiveWindow(),
                        dialog.kind == ImportDataKind::Estimates
                            ? u"В данном документе не содержатся локальные сметы."
                            : u"Исходный документ не содержит информацию о выполнении.",
                        u"Ошибка", MB_OK | MB_ICONWARNING);
            continue;
        }
        module.calculationName = CalculationName(chosen);
        if (dialog.kind == ImportDataKind::Resources) {
            CImportResDlg resources;
            if (resources.Run(GetActiveWindow()) == IDOK)
                ImportExchangeResources(path, form, module,
                                        {resources.applyCoefficients, resources.addNewResources,
                                         resources.replaceExistingResources, resources.machines,
                                         resources.materials});
            return S_OK;
        }
        const StructureKind kind =
            dialog.kind == ImportDataKind::Estimates ? StructureKind::Estimates : StructureKind::Acts;
        CNewIportDlg structure(form, path, kind);
        // Emptied before the dialog opens, so a cancelled or failed choice does not leave the
        // previous selection behind.
        module.importSelection.clear();
        const INT_PTR answer = structure.Run(GetActiveWindow());
        // Looked at before the answer; otherwise a dialog that closed because of an error would
        // pass for a cancelled one.
        if (!structure.Failure().empty())
            throw RaisedText(structure.Failure());
        if (answer != IDOK)
            return S_OK;
        CopySelection(structure.GetCheckedItems(), module);
        if (kind == StructureKind::Estimates)
            ImportExchangeEstimates(path, form, module, structure.EstimateOptions());
        else
            ImportExchangeActs(module, form, path, structure.ReplacePerformance());
        return S_OK;
    }
}

// The flag picks both the dialog template and the import function. The chosen file is passed on as
// it is, with no conversion, and the calculation name in module is left alone.
HRESULT ImportRavixFileSteps(IForm* form, HWND owner, ImportExportState& module, bool acts)
{
    CImportRavixExecDlg dialog(acts ? IDD_ACTS_OPTIONS : IDD_RESOURCE_OPTIONS);
    const std::optional<std::u16string> choice = ChooseImportFile(owner, dialog);
    if (!choice)
        return S_OK;
    const std::u16string& path = *choice;
    if (acts) {
        // No structure was shown: every section and position counts.
        ImportExchangeActs(module, form, path, dialog.replacePerformance, ActsSelection::Everything);
    } else {
        // The last two values stand for machines and materials, which ImportRavixSteps takes from
        // its resource dialog; here both are always included.
        ImportExchangeResources(path, form, module,
                                {dialog.applyCoefficients, dialog.addNewResources, dialog.replaceExistingResources,
                                 true, true});
    }
    return S_OK;
}

}  // namespace osgard
