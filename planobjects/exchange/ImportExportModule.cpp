/*
 * Implements the automation object through which the host starts the plan form's imports and
 * exports. Most methods find the plan form and owner window, then run their steps inside Reported,
 * which turns exceptions into message boxes, error information and an HRESULT. The performer
 * methods go through RunPerformerInfo instead, with its own message. When there is no plan form or
 * the user cancels a file dialog, the exports here answer S_OK, so the host sees no error.
 * ConnectDocument, further down, reaches the document's type manager from a form.
 */
#include "exchange/ImportExportModule.h"

#include "common/Guarded.h"
#include "exchange/FileDialog.h"
#include "common/files/SafeFile.h"
#include "exchange/ModuleServices.h"
#include "exchange/PerformerInfo.h"
#include "exchange/csv/ExportCSVDlg.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportSteps.h"
#include "exchange/ravix/ExportRavix.h"
#include "exchange/msproject/MsProjectExport.h"
#include "idl/FormView.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/text.h>

namespace osgard {

namespace {

// Tells the user first and then sets the same text as error information, so an automation caller
// can read it too.
HRESULT ShowFailure(HWND owner, const std::u16string& text)
{
    MessageBoxW(owner, text.c_str(), u"Ошибка", MB_OK | MB_ICONERROR);
    return kv::SetError(DISP_E_EXCEPTION, _IKvtImportExport::iid, text, kProgID_ImportExportModule);
}

// The choice also governs ExchangeError in Reported: with OnlySet it is shown as the filling
// message, with Shown the method's own text appears and the writer's code is returned.
enum class UnknownError { Shown, OnlySet };

// The failure pattern of the methods: a raised text is shown and set as error
// information, a raised HRESULT (already told to the user) is returned as it
// is, anything else is the method's own "unknown error": the exports show it,
// the imports only set it as error information.
template <class F>
HRESULT Reported(HWND owner, const char16_t* unknownError, F&& work,
                 UnknownError unknown = UnknownError::Shown) noexcept
{
    // The function is noexcept and its callers are COM methods, so each exception has to end here;
    // one that got out would terminate the process.
    try {
        return work();
    } catch (const RaisedText& text) {
        // RaisedText is an alias of std::u16string, so any string of that type thrown by the work
        // is taken as a message for the user.
        return ShowFailure(owner, text);
    } catch (const RaisedResult& raised) {
        // No box here, since the routine that raised it has already told the user.
        return raised.hr;
    } catch (const ExchangeError& failed) {
        // The export's writer: its unknown error; an import's reader: the
        // filling message.
        if (unknown == UnknownError::OnlySet)
            return ShowFailure(owner, FillingFailureText(failed.hr));
        MessageBoxW(owner, unknownError, u"Ошибка", MB_OK | MB_ICONERROR);
        // Unlike the other shown failures, this one sets no error information and hands back the
        // original code.
        return failed.hr;
    } catch (...) {
        if (unknown == UnknownError::OnlySet)
            return kv::SetError(DISP_E_EXCEPTION, _IKvtImportExport::iid, unknownError, kProgID_ImportExportModule);
        return ShowFailure(owner, unknownError);
    }
}

// One object serves the automation interface, the host's module interface and the error
// information query. The methods differ mainly in the steps and the "unknown error" text they pass
// on.
class CImportExportModule
    : public kv::ComImpl<CImportExportModule, _IKvtImportExport, IRecalcModule, ISupportErrorInfo> {
public:
    HRESULT ImportVso(IDispatch* outer) noexcept override
    {
        // The lambda adds m_state to what Import supplies; Import calls it before returning, so
        // capturing this is enough.
        return Import(outer, kErrVsoUnknown, [this](IForm* form, HWND owner) {
            return ImportVsoSteps(form, owner, m_state);
        });
    }
    HRESULT ImportRavix(IDispatch* outer) noexcept override
    {
        return Import(outer, kErrRavixImportUnknown, [this](IForm* form, HWND owner) {
            return ImportRavixSteps(form, owner, m_state);
        });
    }
    HRESULT ExportRavix(IDispatch* outer) noexcept override
    {
        kv::ComPtr<IForm> form;
        // No plan form means there is nothing to export, which is not treated as an error.
        if (!GetPlanForm(outer, form.GetAddressOf()))
            return S_OK;
        const HWND owner = GetOwnerWindow(outer);
        return Reported(owner, kErrRavixUnknown, [&] { return ExportRavixSteps(form.Get(), owner, m_state); });
    }
    HRESULT ImportRavixExec(IDispatch* outer) noexcept override
    {
        // The last argument selects acts; ImportRavixRes passes false for resources and shares the
        // same error text.
        return Import(outer, kErrRavixActsUnknown, [this](IForm* form, HWND owner) {
            return ImportRavixFileSteps(form, owner, m_state, true);
        });
    }
    HRESULT ImportRavixRes(IDispatch* outer) noexcept override
    {
        return Import(outer, kErrRavixActsUnknown, [this](IForm* form, HWND owner) {
            return ImportRavixFileSteps(form, owner, m_state, false);
        });
    }
    HRESULT ExportProject(IDispatch* outer) noexcept override
    {
        kv::ComPtr<IForm> form;
        if (!GetPlanForm(outer, form.GetAddressOf()))
            return S_OK;
        const HWND owner = GetOwnerWindow(outer);
        return Reported(owner, kErrProjectUnknown, [&] { return ExportProjectSteps(form.Get(), owner); });
    }

    HRESULT SavePerformerInfo(IDispatch* outer) noexcept override
    {
        return RunPerformerInfo(outer, true);
    }
    HRESULT LoadPerformerInfo(IDispatch* outer) noexcept override
    {
        return RunPerformerInfo(outer, false);
    }

    // The view is needed besides the form. Both lookups happen before Reported, so a missing outer
    // object collection or view comes back as a bare code, without a message box or error
    // information.
    HRESULT ExportCSV(IDispatch* outer) noexcept override
    {
        kv::ComPtr<IForm> form;
        if (!GetPlanForm(outer, form.GetAddressOf()))
            return S_OK;
        kv::ComPtr<IOuterObjects> objects;
        if (outer->QueryInterface(IOuterObjects::iid, objects.PutVoid()) != S_OK || !objects)
            return E_NOINTERFACE;
        kv::ComPtr<IFormViewWindow> view = View(objects.Get());
        if (!view)
            return E_FAIL;
        const HWND owner = GetOwnerWindow(outer);
        return Reported(owner, kErrCsvUnknown, [&] { return ExportCsvSteps(form.Get(), view.Get(), owner); });
    }

    // The site is accepted and not kept; nothing in this class uses it.
    HRESULT SetSite(IUnknown*, DWORD) noexcept override { return S_OK; }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override
    {
        // Automation clients ask this before they trust the error information, so it must name the
        // interface that ShowFailure sets it for.
        return riid == _IKvtImportExport::iid ? S_OK : S_FALSE;
    }

    static std::span<const kv::DispMember> DispTable()
    {
        using M = CImportExportModule;
        // Ties each dispatch id and name to its method. The array is static because the returned
        // span merely refers to it. A method added to the interface needs its own entry.
        static const kv::DispMember table[] = {
            kv::DispMethod<M, &M::ImportVso>(DISPID_IMPORTEXPORT_IMPORTVSO, u"ImportVso"),
            kv::DispMethod<M, &M::ImportRavix>(DISPID_IMPORTEXPORT_IMPORTRAVIX, u"ImportRavix"),
            kv::DispMethod<M, &M::ExportProject>(DISPID_IMPORTEXPORT_EXPORTPROJECT, u"ExportProject"),
            kv::DispMethod<M, &M::ExportRavix>(DISPID_IMPORTEXPORT_EXPORTRAVIX, u"ExportRavix"),
            kv::DispMethod<M, &M::ImportRavixExec>(DISPID_IMPORTEXPORT_IMPORTRAVIXEXEC, u"ImportRavixExec"),
            kv::DispMethod<M, &M::ImportRavixRes>(DISPID_IMPORTEXPORT_IMPORTRAVIXRES, u"ImportRavixRes"),
            kv::DispMethod<M, &M::SavePerformerInfo>(DISPID_IMPORTEXPORT_SAVEPERFORMERINFO, u"SavePerformerInfo"),
            kv::DispMethod<M, &M::LoadPerformerInfo>(DISPID_IMPORTEXPORT_LOADPERFORMERINFO, u"LoadPerformerInfo"),
            kv::DispMethod<M, &M::ExportCSV>(DISPID_IMPORTEXPORT_EXPORTCSV, u"ExportCSV"),
        };
        return table;
    }

protected:
    // Protected, so outside code can neither delete the object nor put one on the stack; its life
    // is governed by reference counting.
    ~CImportExportModule() override = default;

private:
    // The common path of the four imports. It differs from the exports in passing OnlySet, so an
    // unknown exception is set as error information without a message box.
    template <class F>
    HRESULT Import(IDispatch* outer, const char16_t* unknownError, F&& steps) noexcept
    {
        kv::ComPtr<IForm> form;
        if (!GetPlanForm(outer, form.GetAddressOf()))
            return S_OK;
        const HWND owner = GetOwnerWindow(outer);
        return Reported(owner, unknownError, [&] { return steps(form.Get(), owner); }, UnknownError::OnlySet);
    }

    static kv::ComPtr<IFormViewWindow> View(IOuterObjects* objects)
    {
        VARIANT index{};
        index.vt = VT_BSTR;
        // The VARIANT owns this string, and VariantClear frees it once the lookup is done. The
        // result of Item is not examined: a failed lookup leaves item null, and the caller gets a
        // null view.
        index.bstrVal = SysAllocString(u"View");
        kv::ComPtr<IDispatch> item;
        objects->Item(index, item.GetAddressOf());
        VariantClear(&index);
        kv::ComPtr<IFormViewWindow> view;
        if (item)
            item->QueryInterface(IFormViewWindow::iid, view.PutVoid());
        return view;
    }

    // Two dialogs follow one another, the file first and the export options second; cancelling
    // either returns S_OK without the closing message.
    HRESULT ExportCsvSteps(IForm* form, IFormViewWindow* view, HWND owner)
    {
        CFileDlg save(false, {{u"Файлы CSV (*.csv)", u"*.csv"}}, u"csv", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
        if (RunFileDialog(owner, save) != IDOK)
            return S_OK;
        // The file the user chose is replaced only when the export is
        // complete; here it must at least be replaceable.
        const std::string path = kv::ToUtf8(save.Path());
        // A result that tests true is an error. Checking here stops the user from filling in the
        // options for a file that cannot be written.
        if (common::CheckOutput(path))
            throw RaisedText(kErrFileAccess);
        CExportCSVDlg dialog(form, view, path);
        if (dialog.DoModal(owner) != IDOK)
            return S_OK;
        MessageBoxW(GetActiveWindow(), u"Экспорт в CSV завершен", u"Экспорт завершен", MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }

    // Runs like the CSV export but without an options dialog. ExportToMsProject returns nothing,
    // so failures have to come as exceptions, which skip the closing message and end in Reported.
    HRESULT ExportProjectSteps(IForm* form, HWND owner)
    {
        // No .mpp can be written here: the file is MS Project's XML interchange format.
        CFileDlg save(false, {{u"Файлы MSProject XML(*.xml)", u"*.xml"}}, u"xml",
                      OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
        if (RunFileDialog(owner, save) != IDOK)
            return S_OK;
        const std::string path = kv::ToUtf8(save.Path());
        if (common::CheckOutput(path))
            throw RaisedText(kErrFileAccess);
        ExportToMsProject(m_state, form, path);
        MessageBoxW(GetActiveWindow(), u"Экспорт в MSProject завершен", u"Экспорт завершен",
                    MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }

    // Serves both performer methods, with save picking the direction and the warning text. A
    // failure is shown to the user here, yet the method still returns S_OK, so the host does not
    // learn of it.
    HRESULT RunPerformerInfo(IDispatch* outer, bool save)
    {
        kv::ComPtr<IForm> form;
        if (!GetPlanForm(outer, form.GetAddressOf()))
            return S_OK;
        HWND owner = GetOwnerWindow(outer);
        // The performer dialogs and the warning need a parent, so the active window is used when
        // the outer object gives none.
        if (!owner)
            owner = GetActiveWindow();
        const HRESULT done = common::Guarded([&] {
            CPerformerInfo info(owner, form.Get());
            return save ? info.Save() : info.Load();
        });
        if (FAILED(done))
            MessageBoxW(owner, save ? u"Ошибка при создании нарядов" : u"Ошибка при загрузке нарядов", u"Korvelt",
                        MB_OK | MB_ICONWARNING);
        return S_OK;
    }

    // Belongs to the object, not to a single call: values stay until a later operation overwrites
    // them, so steps that rely on a field must set it first.
    ImportExportState m_state;
};

}  // namespace

// Climbs from the form to its host, the form manager, then to that manager's host, the document,
// and asks it for the type manager. Each stage raises its own text, so the message tells how far
// the climb got.
void ImportExportState::ConnectDocument(IForm* form)
{
    kv::ComPtr<IUnknown> host;
    kv::ComPtr<IFormManager> forms;
    // The order matters: each test guards the pointer that the next one uses.
    if (!form || FAILED(form->GetHost(host.GetAddressOf())) || !host ||
        host->QueryInterface(IFormManager::iid, forms.PutVoid()) != S_OK || !forms)
        throw RaisedText(kErrNoFormManager);
    kv::ComPtr<IUnknown> docHost;
    kv::ComPtr<IQMDocument> document;
    if (FAILED(forms->GetHost(docHost.GetAddressOf())) || !docHost ||
        docHost->QueryInterface(IQMDocument::iid, document.PutVoid()) != S_OK || !document)
        throw RaisedText(kErrNoDocument);
    kv::ComPtr<ITypeManager2> types;
    if (FAILED(document->GetTypeManager(types.GetAddressOf())) || !types)
        throw RaisedText(kErrNoTypeManager);
    // Assigned last, so a failed attempt leaves the earlier type manager in place.
    typeManager = types;
}

// CImportExportModule lies in the unnamed namespace, so other code gets at it through this
// function, which makes an instance, or the next, which gives the class object.
HRESULT CreateImportExportModule(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<CImportExportModule>(riid, ppv);
}

HRESULT GetImportExportModuleClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CImportExportModule>(riid, ppv);
}

}  // namespace osgard
