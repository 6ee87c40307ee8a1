#include "exchange/ravix/ExportRavix.h"

#include "exchange/Converter.h"
#include "common/files/SafeFile.h"
#include "exchange/ravix/ExportRavixDlg.h"
#include "exchange/ravix/ExportRavixFileDlg.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <sys/stat.h>

namespace osgard {

namespace {

bool NonEmptyFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

bool IsArpPath(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    const size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return false;
    return kv::EqualsNoCase(std::u16string_view(path).substr(dot), u".arp");
}

DialogOutcome RunExportRavixDialogs(CExportRavixDlg& dialog, HWND owner)
{
    if (dialog.Run(owner) != IDOK)
        return DialogOutcome::Cancelled;
    std::vector<std::pair<std::u16string, std::u16string>> filter = {
        {u"Документы Ravix Exchange v1.0 (*.rvx)", u"*.rvx"}};
    struct stat st {};
    if (stat(GetConverterPath().c_str(), &st) == 0)
        filter.push_back({u"Текстовый файл (*.arp)", u"*.arp"});
    CExportRavixFileDlg save(filter);
    if (RunFileDialog(owner, save) != IDOK)
        return DialogOutcome::Cancelled;
    dialog.m_path = save.Path().substr(0, 260);
    return DialogOutcome::Chosen;
}

HRESULT ExportRavixSteps(IForm* form, HWND owner, ImportExportState& module)
{
    RavixExportOptions options;
    CExportRavixDlg dialog(options);
    if (RunExportRavixDialogs(dialog, owner) != DialogOutcome::Chosen)
        return S_OK;
    const bool arp = IsArpPath(dialog.m_path);
    const std::string path = kv::ToUtf8(dialog.m_path);
    // The user's file is only replaced once the new one is complete.
    if (common::CheckOutput(path))
        throw RaisedText(kErrFileAccess);
    if (!arp) {
        // The document's writer replaces the file only once the new one is complete.
        WriteExchangeDocument(form, module, options, path);
        MessageBoxW(GetActiveWindow(), u"Экспорт в Ravix Exchange завершен", u"Экспорт завершен",
                    MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    // The converter reads the exchange XML from a file of our own, made
    // exclusively under a name nobody can foresee and removed on every way out.
    common::ScratchFile exchange(path, ".rvx");
    if (exchange.Path().empty())
        throw RaisedText(kErrFileAccess);
    WriteExchangeDocument(form, module, options, exchange.Path());
    if (!NonEmptyFile(exchange.Path())) {
        MessageBoxW(owner, u"Ошибка экспорта. Конвертация файла не удалась.", u"Ошибка", MB_OK | MB_ICONWARNING);
        return E_FAIL;
    }
    if (!RunConverter(ConverterArguments(true, exchange.Path(), path)))
        return E_FAIL;
    MessageBoxW(GetActiveWindow(), u"Экспорт в arp завершен", u"Экспорт завершен", MB_OK | MB_ICONINFORMATION);
    return S_OK;
}

}  // namespace osgard
