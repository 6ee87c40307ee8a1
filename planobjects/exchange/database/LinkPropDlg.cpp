// The link editing dialog.
#include "LinkPropDlg.h"

#include "common/Numeric.h"
#include "idl/Host.h"
#include "recalc/CellAccess.h"

#include <kvwin/commctrl.h>

namespace osgard {

namespace {

using LinkDlg = CLinkPropPage;
constexpr DWORD kLinkShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLinkTab = kLinkShown | WS_TABSTOP;
constexpr WORD kLinkNoId = WORD(-1);

const KvDialogItem kLinkDlgItems[] = {
    {u"STATIC", u"От:", kLinkNoId, kLinkShown, 0, 7, 9, 40, 8},
    {u"EDIT", u"", LinkDlg::IDC_FROM, kLinkShown | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 0, 50, 7, 190, 12},
    {u"STATIC", u"К:", kLinkNoId, kLinkShown, 0, 7, 25, 40, 8},
    {u"EDIT", u"", LinkDlg::IDC_TO, kLinkShown | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 0, 50, 23, 190, 12},
    {u"STATIC", u"Тип:", kLinkNoId, kLinkShown, 0, 7, 41, 40, 8},
    {u"COMBOBOX", u"", LinkDlg::IDC_TYPE, kLinkTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 50, 39, 130, 70},
    {u"STATIC", u"Задержка:", kLinkNoId, kLinkShown, 0, 7, 57, 40, 8},
    {u"EDIT", u"", LinkDlg::IDC_DELAY, kLinkTab | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 55, 60, 12},
    {u"BUTTON", u"OK", IDOK, kLinkTab | BS_DEFPUSHBUTTON, 0, 76, 76, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kLinkTab, 0, 132, 76, 50, 14},
    {u"BUTTON", u"Удалить", LinkDlg::IDC_DELETE, kLinkTab, 0, 190, 76, 50, 14},
};

const KvDialogTemplate kLinkDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                   0,
                                   0,
                                   0,
                                   248,
                                   98,
                                   u"Редактирование связи",
                                   nullptr,
                                   8,
                                   u"MS Shell Dlg",
                                   kLinkDlgItems,
                                   int(std::size(kLinkDlgItems))};

// The position in this list is the value of a link's "Type" cell: 0 is start to start, 3 is finish
// to finish. The combo box has no CBS_SORT style, so its indexes match, and reordering the names
// would change the meaning of stored links.
const char16_t* const kLinkTypeNames[] = {u"Начало - начало", u"Начало - конец", u"Конец - начало",
                                          u"Конец - конец"};

// An empty field gives an empty string, which OnApply takes as "leave the delay alone".
std::u16string LinkDlgText(HWND hWnd)
{
    std::u16string text(size_t(GetWindowTextLengthW(hWnd)) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(hWnd, text.data(), int(text.size()))));
    return text;
}

}  // namespace

// Fails only when the cell can be read neither as an integer nor as text; *days is then not a
// usable result.
HRESULT JobDurationDays(ILine* job, int* days)
{
    if (SUCCEEDED(GetCellInt(job, u"Duration", days)))
        return S_OK;
    // A job line gives its duration as a text of days ("8 дн").
    std::u16string text;
    if (HRESULT hr = GetCellText(job, u"Duration", text); FAILED(hr))
        return hr;
    *days = LeadingInt(text);
    return S_OK;
}

const KvDialogTemplate& CLinkPropPage::DialogTemplate() noexcept { return kLinkDialog; }

// Climbs from host to host: a host that is a master ends the search with its jobs set, and a host
// that is a line passes the search on to its own host. A null line, a host that is neither, or a
// failed property lookup gives null.
kv::ComPtr<ILine> JobsSetOfLine(ILine* line)
{
    if (!line)
        return {};
    kv::ComPtr<IUnknown> host;
    line->GetHost(host.GetAddressOf());
    // A few hundred levels are more than any plan has; a loop of hosts ends.
    for (int depth = 0; host && depth < 1000; ++depth) {
        kv::ComPtr<IMaster> master;
        // The master test comes before the line test, so a host offering both interfaces ends the
        // climb here.
        if (host->QueryInterface(IMaster::iid, master.PutVoid()) == S_OK && master) {
            kv::ComPtr<IProperty> property;
            kv::ComPtr<ILine> root;
            if (FAILED(master->GetPropertyByName(u"РаботыРесурсы", property.GetAddressOf())) || !property ||
                FAILED(property->GetDataSet(root.GetAddressOf())))
                return {};
            return root;
        }
        kv::ComPtr<ILine> parent;
        if (host->QueryInterface(ILine::iid, parent.PutVoid()) != S_OK || !parent)
            return {};
        kv::ComPtr<IUnknown> next;
        parent->GetHost(next.GetAddressOf());
        host = next;
    }
    return {};
}

// Finds the job whose id stands in the given cell of the link ("StartJobID" or "FinishJobID"). The
// result is null without a jobs set, without a link or when the id can't be read, so callers must
// test it.
kv::ComPtr<ILine> CLinkPropPage::JobOf(ILine* link, const char16_t* cell) const
{
    GUID id{};
    kv::ComPtr<ILine> job;
    if (!m_jobs || !link || FAILED(GetCellGuid(link, cell, &id)))
        return job;
    m_jobs->GetSubLine(id, job.GetAddressOf());
    return job;
}

// Number 12 and name "Кладка" give "Работа №12. Кладка"; a null job gives an empty text.
std::u16string CLinkPropPage::JobText(ILine* job) const
{
    if (!job)
        return {};
    std::u16string number, name;
    GetCellText(job, u"Number", number);
    GetCellText(job, u"Name", name);
    return u"Работа №" + number + u". " + name;
}

void CLinkPropPage::OnInitDialog()
{
    CenterWindow();
    const LONG_PTR ex = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    // Lets keyboard navigation with Tab go into child windows; the style is written only when it
    // is not there yet.
    if (!(ex & WS_EX_CONTROLPARENT))
        SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ex | WS_EX_CONTROLPARENT);

    HWND types = GetDlgItem(IDC_TYPE);
    for (const char16_t* name : kLinkTypeNames)
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // Added after the four type names, this entry gets index 4, which is what kKeepType stands
    // for. Another type name would shift it, so the constant would have to change too.
    if (GroupMode()) {
        SetWindowTextW(m_hWnd, u"Редактирование связей");
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Не изменять тип связей"));
    }

    // Only the front entry counts here: if it is null, OK and "Удалить" are disabled even when
    // later entries are real links. m_first holds its own reference, so it outlives the clearing
    // of m_links.
    m_first = m_links.empty() ? nullptr : m_links.front();
    if (m_readOnly || !m_first) {
        EnableWindow(GetDlgItem(IDOK), FALSE);
        EnableWindow(GetDlgItem(IDC_DELETE), FALSE);
    }
    if (!m_first)
        return;
    // Must come before the JobOf calls below, which look jobs up in this set.
    m_jobs = JobsSetOfLine(m_first.Get());

    if (GroupMode()) {
        SetWindowTextW(GetDlgItem(IDC_FROM), u"---Выбрана группа связей---");
        SendMessageW(types, CB_SETCURSEL, kKeepType, 0);
        // Left empty, the delay keeps every link's own value.
        return;
    }
    SetWindowTextW(GetDlgItem(IDC_FROM), JobText(JobOf(m_first.Get(), u"StartJobID").Get()).c_str());
    SetWindowTextW(GetDlgItem(IDC_TO), JobText(JobOf(m_first.Get(), u"FinishJobID").Get()).c_str());
    int type = 0;
    // If the cell can't be read or its value lies outside the list, nothing is selected; OnApply
    // then reads a negative index and leaves the type as it is.
    if (SUCCEEDED(GetCellInt(m_first.Get(), u"Type", &type)))
        SendMessageW(types, CB_SETCURSEL, WPARAM(type), 0);
    std::u16string delay;
    GetCellText(m_first.Get(), u"Delay", delay);
    // An empty delay is shown as "0", so OK on a single link writes 0 unless the user clears the
    // field.
    SetWindowTextW(GetDlgItem(IDC_DELAY), delay.empty() ? u"0" : delay.c_str());
}

// Writes the type and the delay to each link independently, so either can stay unchanged while the
// other is set.
void CLinkPropPage::OnApply()
{
    // The same condition disables the OK button; tested again here, it keeps a command that still
    // arrives from writing anything.
    if (m_readOnly || !m_first)
        return;
    const LRESULT type = SendMessageW(GetDlgItem(IDC_TYPE), CB_GETCURSEL, 0, 0);
    const std::u16string delay = LinkDlgText(GetDlgItem(IDC_DELAY));
    for (const auto& link : m_links) {
        if (!link)
            continue;
        // A negative index means that no type is selected, and kKeepType is the group entry for
        // leaving the types alone.
        if (type >= 0 && type != kKeepType)
            PutCellInt(link.Get(), u"Type", int(type));
        if (delay.empty())
            continue;
        if (delay.find(u'%') != std::u16string::npos) {
            if (GroupMode()) {
                PutCellInt(link.Get(), u"Delay", 0);
                continue;
            }
            // For a single link, a percentage is taken of the duration of the job the link starts
            // from. If that job or its duration can't be found, the delay keeps its old value,
            // though the type may already be written.
            kv::ComPtr<ILine> start = JobOf(link.Get(), u"StartJobID");
            int duration = 0;
            if (!start || FAILED(JobDurationDays(start.Get(), &duration)))
                continue;
            const double percent = LeadingInt(delay);
            // With a duration of 8 days and "50%" this is 8 / 100.0 * 50 = 4 days. Dividing by
            // 100.0 keeps the fraction until the rounding: 7 days and "30%" give 2.1 and so 2,
            // where integer division would give 0.
            PutCellInt(link.Get(), u"Delay", int(common::RoundTo(duration / 100.0 * percent, 0)));
            continue;
        }
        PutCellInt(link.Get(), u"Delay", LeadingInt(delay));
    }
    m_links.clear();
    EndDialog(IDOK);
}

void CLinkPropPage::OnDelete()
{
    if (m_readOnly || !m_first)
        return;
    // Null entries aren't counted, so one real link beside a null still gets the question in the
    // singular.
    size_t count = 0;
    for (const auto& link : m_links)
        count += link ? 1 : 0;
    const char16_t* question = count == 1 ? u"Удалить связь?" : u"Удалить связи?";
    if (MessageBoxW(m_hWnd, question, u"Korvelt", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // All removals go through the host of the first link, which relies on the links of a group
    // sharing one parent line. Without such a parent nothing is removed and the dialog stays open.
    kv::ComPtr<IUnknown> host;
    kv::ComPtr<ILine> parent;
    m_first->GetHost(host.GetAddressOf());
    if (!host || host->QueryInterface(ILine::iid, parent.PutVoid()) != S_OK || !parent)
        return;
    for (const auto& link : m_links) {
        GUID id{};
        if (link && SUCCEEDED(link->GetID(&id)))
            parent->RemoveSubLine(id, nullptr);
    }
    m_links.clear();
    // Closes with the same result as "Отмена", so the caller can't tell a deletion from a cancel
    // by the return value alone.
    EndDialog(IDCANCEL);
}

// True means the message is dealt with, false leaves it to the default handling. An exception is
// stopped here and the dialog stays open; links written before it keep their new values.
bool CLinkPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            result = TRUE;
            return true;
        }
        if (msg != WM_COMMAND)
            return false;
        switch (LOWORD(wParam)) {
        case IDOK:
            OnApply();
            return true;
        case IDC_DELETE:
            OnDelete();
            return true;
        case IDCANCEL:
            // Drops the references to the links without writing to them.
            m_links.clear();
            EndDialog(IDCANCEL);
            return true;
        default:
            return false;
        }
    } catch (...) {
        return true;
    }
}

}  // namespace osgard
