// The alternative code dialog.
#include "AssignAltCodeDlg.h"

#include "exchange/StatusText.h"

#include "common/ui/AnsiText.h"
#include "exchange/ModuleServices.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

namespace osgard {

namespace {

using AltCodeDlg = CAssignAltCodeDlg;
constexpr DWORD kAltShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kAltTab = kAltShown | WS_TABSTOP;

// The progress bar has no WS_VISIBLE style: it stays hidden until AssignCodes has found jobs to
// work on.
const KvDialogItem kAltDlgItems[] = {
    {u"STATIC", u"Выберите базу данных для поиска кодов по шифру:", AltCodeDlg::IDC_PROMPT, kAltShown, 0, 7, 7, 200, 8},
    {u"LISTBOX", u"", AltCodeDlg::IDC_BASES, kAltTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 18, 200, 70},
    {u"BUTTON", u"Очистить текущие значения поля Код", AltCodeDlg::IDC_CLEAR, kAltTab | BS_AUTOCHECKBOX, 0, 7, 92, 200, 10},
    {u"msctls_progress32", u"", AltCodeDlg::IDC_PROGRESS, WS_CHILD | WS_BORDER, 0, 7, 108, 200, 10},
    {u"BUTTON", u"OK", IDOK, kAltTab | BS_DEFPUSHBUTTON, 0, 101, 124, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kAltTab, 0, 157, 124, 50, 14},
};

const KvDialogTemplate kAltDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                  0,
                                  0,
                                  0,
                                  214,
                                  145,
                                  u"Назначение кодов",
                                  nullptr,
                                  8,
                                  u"MS Shell Dlg",
                                  kAltDlgItems,
                                  int(std::size(kAltDlgItems))};

}  // namespace

const KvDialogTemplate& CAssignAltCodeDlg::DialogTemplate() noexcept { return kAltDialog; }

// Reads the enumerator to its end into m_bases, then lists the bases that support
// IVsNativeRateBase and give a BASENAME. m_bases keeps the references, so the chosen base is still
// alive when OK is pressed.
void CAssignAltCodeDlg::OnInitDialog()
{
    CenterWindow(GetActiveWindow());
    HWND progress = GetDlgItem(IDC_PROGRESS);
    // A provisional range; AssignCodes sets the real one once it knows the number of jobs.
    SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 1));
    SendMessageW(progress, PBM_SETSTEP, 1, 0);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    if (!m_enum)
        return;
    // The enumerator comes from the caller and may have been read before; the reset makes the loop
    // start at the first base.
    m_enum->Reset();
    for (;;) {
        kv::ComPtr<IUnknown> base;
        ULONG fetched = 0;
        if (m_enum->Next(1, base.GetAddressOf(), &fetched) != S_OK || fetched != 1)
            break;
        m_bases.push_back(base);
    }
    HWND list = GetDlgItem(IDC_BASES);
    for (size_t i = 0; i < m_bases.size(); ++i) {
        kv::ComPtr<IVsNativeRateBase> rateBase;
        if (!m_bases[i] || m_bases[i]->QueryInterface(IVsNativeRateBase::iid, rateBase.PutVoid()) != S_OK || !rateBase)
            continue;
        kv::Bstr name;
        if (FAILED(rateBase->GetProperty("BASENAME", &name)) || !name)
            continue;
        const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Get()));
        SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    // Selects the first base so that OK works without a click. With nothing selected LB_GETCURSEL
    // gives -1, and AssignCodes returns without doing anything.
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0)
        SendMessageW(list, LB_SETCURSEL, 0, 0);
}

// Looks up the code of each job line in the chosen base and writes field 19 of the record found as
// the job's alternative code. The jobs come from the "РаботыРесурсы" set of the form's first
// master. A missing selection, base, form, type or set ends the method silently before any job is
// changed.
void CAssignAltCodeDlg::AssignCodes()
{
    const bool clear = IsDlgButtonChecked(m_hWnd, IDC_CLEAR) == BST_CHECKED;
    HWND list = GetDlgItem(IDC_BASES);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (count <= 0 || selected < 0)
        return;
    const LRESULT index = SendMessageW(list, LB_GETITEMDATA, WPARAM(selected), 0);
    if (index < 0 || index >= count || size_t(index) >= m_bases.size())
        return;
    kv::ComPtr<IVsNativeRateBase> rateBase;
    if (!m_bases[size_t(index)] ||
        m_bases[size_t(index)]->QueryInterface(IVsNativeRateBase::iid, rateBase.PutVoid()) != S_OK || !rateBase ||
        !m_form || !m_types)
        return;

    kv::ComPtr<IMaster> master = FirstMaster(m_form.Get());
    GUID jobType{};
    if (!master || !LineTypeId(m_types.Get(), u"Работа", &jobType))
        return;
    kv::ComPtr<ILine> jobsSet = MasterDataSet(master.Get(), u"РаботыРесурсы");
    if (!jobsSet)
        return;
    tagCAUNK lines{};
    if (FAILED(jobsSet->GetSubLines(jobType, &lines, FALSE)))
        return;
    std::vector<kv::ComPtr<IUnknown>> jobs;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<IUnknown> job;
        // Attach takes over the reference that the array element already carries, without adding
        // one. The array itself is a separate allocation and is freed after the loop.
        job.Attach(lines.pElems[i]);
        jobs.push_back(std::move(job));
    }
    CoTaskMemFree(lines.pElems);
    if (jobs.empty())
        return;

    HWND progress = GetDlgItem(IDC_PROGRESS);
    // PBM_SETRANGE packs its limits into 16 bits each; the 32-bit message also holds for more than
    // 65535 jobs.
    SendMessageW(progress, PBM_SETRANGE32, 0, LPARAM(jobs.size()));
    SendMessageW(progress, PBM_SETSTEP, 1, 0);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    ShowWindow(progress, SW_SHOW);
    for (const auto& unknown : jobs) {
        // Steps before the checks, so jobs that are skipped below still move the bar.
        SendMessageW(progress, PBM_STEPIT, 0, 0);
        kv::ComPtr<IPlanJobLine> job;
        if (!unknown || unknown->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            continue;
        kv::Bstr code, oldAlt;
        job->GetCode(&code);
        // The old value must be read before the clearing below, which overwrites it.
        job->GetAltCode(&oldAlt);
        // Clearing comes before the search, so with the box checked a job that has no code, or
        // whose code the base does not know, ends with an empty alternative code. Unchecked, such
        // a job keeps its old one.
        if (clear)
            job->SetAltCode(kv::Bstr(u"").Get());
        if (code.Length() == 0)
            continue;
        // The code goes to the base's search as a value of its own.
        const std::string narrow = common::ToAnsi(code.View());
        kv::ComPtr<IVsNativeRecord> record;
        if (FAILED(rateBase->FindByCode(narrow.c_str(), record.GetAddressOf())) || !record)
            continue;
        kv::Bstr value;
        record->GetField(19, &value);
        std::u16string written(value.View());
        // Without clearing, the found value is added behind the old one: "A1" and a found "B2"
        // give "A1 B2". With clearing, just "B2" is written.
        if (!clear && oldAlt.Length() != 0)
            written = std::u16string(oldAlt.View()) + u" " + written;
        job->SetAltCode(kv::Bstr(written).Get());
    }
    SendMessageW(progress, PBM_SETPOS, WPARAM(jobs.size()), 0);
}

// Closes with IDOK whether or not codes were assigned, because AssignCodes reports nothing back.
// The inner block ends the wait cursor before the dialog closes.
void CAssignAltCodeDlg::OnOK()
{
    {
        WaitCursor wait;
        AssignCodes();
    }
    EndDialog(IDOK);
}

// Handles the dialog's start, OK and Cancel, and returns false for other messages so that they
// count as unhandled. An exception must not leave this noexcept method, as that would end the
// process; it closes the dialog with IDOK instead, and jobs already written keep their new codes.
bool CAssignAltCodeDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            result = TRUE;
            return true;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            OnOK();
            return true;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(IDCANCEL);
            return true;
        }
    } catch (...) {
        EndDialog(IDOK);
        return true;
    }
    return false;
}

}  // namespace osgard
