// The idle-time page of a job line.
#include "IdleTimePropPage.h"

#include "DateTimePickerEx.h"
#include "DurationText.h"
#include "IdleTimeEditDlg.h"

#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace brask {

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The picker IDC_FORMATTER lacks WS_VISIBLE: it is never shown and serves FormatterText as a
// converter from a record to text. The labels share the ID -1 because no code looks them up.
const KvDialogItem kPageItems[] = {
    {u"STATIC", u"&Наименование работы:", WORD(-1), kLabel, 0, 7, 7, 90, 8},
    {u"STATIC", u"JOB_NAME", CIdleTimePropPage::IDC_JOB_NAME, kLabel, 0, 100, 7, 241, 8},
    {u"STATIC", u"Дата &начала:", WORD(-1), kLabel, 0, 7, 19, 80, 8},
    {u"STATIC", u"START_DATE", CIdleTimePropPage::IDC_START_DATE, kLabel, 0, 100, 19, 241, 8},
    {u"STATIC", u"Дата &окончания:", WORD(-1), kLabel, 0, 7, 31, 80, 8},
    {u"STATIC", u"END_DATE", CIdleTimePropPage::IDC_END_DATE, kLabel, 0, 100, 31, 241, 8},
    {u"STATIC", u"Список разрывов работы:", WORD(-1), kLabel, 0, 7, 46, 120, 8},
    {u"SysListView32", u"List1", CIdleTimePropPage::IDC_PERIODS,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 7, 56, 270, 112},
    {kDateTimePickerExClass, u"", CIdleTimePropPage::IDC_FORMATTER, WS_CHILD | DTS_UPDOWN, 0, 7, 56, 100, 12},
    {u"BUTTON", u"&Добавить...", CIdleTimePropPage::IDC_ADD, kButton, 0, 284, 56, 57, 14},
    {u"BUTTON", u"&Изменить...", CIdleTimePropPage::IDC_CHANGE, kButton, 0, 284, 74, 57, 14},
    {u"BUTTON", u"&Удалить", CIdleTimePropPage::IDC_DELETE, kButton, 0, 284, 92, 57, 14},
    {u"STATIC", u"Задержка (в рабочих сутках):", WORD(-1), kLabel, 0, 7, 178, 110, 8},
    {u"EDIT", u"", CIdleTimePropPage::IDC_DELAY, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 0, 120,
     176, 50, 12},
};

const KvDialogTemplate kPageDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 348, 198, nullptr, nullptr, 8, u"MS Shell Dlg",
                                 kPageItems, int(std::size(kPageItems))};

// The delay is stored in the WORD field wDay, so a larger number would not fit.
constexpr int kMaxDelayDays = 65535;

std::u16string Number(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return common::FromAnsi(text);
}

}  // namespace

// The page template itself contains a picker of this class, so the class has to exist before the
// page window is created.
CIdleTimePropPage::CIdleTimePropPage() noexcept { RegisterDateTimePickerExClass(Instance()); }

const KvDialogTemplate& CIdleTimePropPage::DialogTemplate() noexcept { return kPageDialog; }

// Periods are kept in minutes from the job's start. With a start date they are shown as dates,
// otherwise as durations; Minutes is the way back and must choose by the same flag.
SYSTEMTIME CIdleTimePropPage::Shown(int64_t minutes) const noexcept
{
    return m_facts.hasStart ? DateAfterStart(m_facts.start, minutes) : DurationFromMinutes(minutes);
}

int64_t CIdleTimePropPage::Minutes(const SYSTEMTIME& shown) const noexcept
{
    return m_facts.hasStart ? MinutesAfterStart(m_facts.start, shown) : MinutesOfDuration(shown);
}

// Lets the hidden picker do the formatting, so the list shows the text a visible picker would
// show. OnInitDialog must have set the picker's format first, and in duration mode the text also
// depends on ProcessWindowMessage reflecting the picker's notifications.
std::u16string CIdleTimePropPage::FormatterText(const SYSTEMTIME& value) noexcept
{
    HWND picker = GetDlgItem(IDC_FORMATTER);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
    char16_t text[128] = {};
    GetWindowTextW(picker, text, 128);
    return text;
}

// Splits the width into sevenths, one for the number and three for each date, with 20 pixels taken
// off the first. A list 700 pixels wide gets columns of 80, 300 and 300.
void CIdleTimePropPage::SetUpList() noexcept
{
    HWND list = GetDlgItem(IDC_PERIODS);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT window{};
    GetWindowRect(list, &window);
    const int w = (window.right - window.left) / 7;
    struct {
        const char16_t* title;
        int width;
        int format;
    } const columns[] = {
        {u"#", w - 20, LVCFMT_LEFT},
        {u"Дата начала", 3 * w, LVCFMT_CENTER},
        {u"Дата окончания", 3 * w, LVCFMT_CENTER},
    };
    for (int c = 0; c < 3; ++c) {
        // LVCOLUMNW takes a non-const text pointer, hence the writable copy of the title.
        std::u16string title = columns[c].title;
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = columns[c].format;
        column.cx = columns[c].width;
        column.pszText = title.data();
        column.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
    }
}

// Loads the job into m_facts, m_periods and m_delay, which the other methods then edit; the job
// itself is written only by ApplyChanges.
void CIdleTimePropPage::OnInitDialog() noexcept
{
    // With this style the dialog manager steps into the page's controls when the user moves with
    // the Tab key.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    SetUpList();
    m_job = nullptr;
    // The page edits one job only. With several objects selected, or one that is not a job line,
    // m_job stays null, the controls are disabled and ApplyChanges does nothing.
    if (m_objects.size() == 1 && m_objects.front())
        m_objects.front()->QueryInterface(IPlanJobLine::iid, m_job.PutVoid());
    if (!m_job) {
        for (int id : {int(IDC_ADD), int(IDC_DELAY), int(IDC_PERIODS), int(IDC_CHANGE), int(IDC_DELETE)})
            EnableWindow(GetDlgItem(id), FALSE);
        // The template's texts for these labels are placeholders such as JOB_NAME, so they are
        // cleared when there is no job to describe.
        for (int id : {int(IDC_JOB_NAME), int(IDC_START_DATE), int(IDC_END_DATE)})
            SetWindowTextW(GetDlgItem(id), u"");
        return;
    }
    m_facts = ReadIdleTimeJob(m_job.Get());
    kv::Bstr name;
    m_job->GetName(&name);
    common::SetAnsiWindowText(GetDlgItem(IDC_JOB_NAME), name.View());

    int count = 0;
    m_job->GetIdleTimesCount(&count);
    m_periods.clear();
    for (int i = 0; i < count; ++i) {
        SYSTEMTIME start{}, finish{};
        int type = 0;
        if (FAILED(m_job->GetIdleTime(i, &start, &finish, &type)))
            continue;
        try {
            // Stored bounds are duration records counted from the job's start, even when the page
            // shows them as dates.
            m_periods.push_back(IdlePeriod{MinutesOfDuration(start), MinutesOfDuration(finish), type});
        } catch (...) {
        }
    }
    m_job->GetDelay(&m_delay);
    // The format has to be set before Refresh, which takes the row texts from this picker.
    if (!m_facts.hasStart)
        SendMessageW(GetDlgItem(IDC_FORMATTER), DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kDurationFormatAnsi));
    Refresh();
}

// Rebuilds the list and the labels from the members. Row i always stands for m_periods[i], and
// SelectedRows, OnChange and OnDelete rely on that.
void CIdleTimePropPage::Refresh() noexcept
{
    // Setting the text of the delay field sends EN_CHANGE at once. The flag keeps OnCommand from
    // taking that for an edit by the user and marking the page dirty.
    m_refreshing = true;
    try {
        HWND list = GetDlgItem(IDC_PERIODS);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        for (size_t i = 0; i < m_periods.size(); ++i) {
            std::u16string texts[3] = {Number(int(i) + 1), FormatterText(Shown(m_periods[i].start)),
                                       FormatterText(Shown(m_periods[i].finish))};
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(i);
            item.pszText = texts[0].data();
            int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            // Inserting an item fills column 0 only; the two bounds are set as subitems of the row
            // the list returned.
            for (int c = 1; c < 3; ++c) {
                LVITEMW sub{};
                sub.iSubItem = c;
                sub.pszText = texts[c].data();
                SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
            }
        }
        if (m_facts.hasStart) {
            SetWindowTextW(GetDlgItem(IDC_START_DATE), FormatterText(m_facts.start).c_str());
            SetWindowTextW(GetDlgItem(IDC_END_DATE), FormatterText(m_facts.finishShown).c_str());
        } else {
            SetWindowTextW(GetDlgItem(IDC_START_DATE), FormatDurationString(m_facts.start).c_str());
            SetWindowTextW(GetDlgItem(IDC_END_DATE), FormatDurationString(m_facts.finishShown).c_str());
        }
        SetWindowTextW(GetDlgItem(IDC_DELAY), Number(m_delay.wDay).c_str());
    } catch (...) {
    }
    m_refreshing = false;
    // Deleting the rows has dropped the selection, so the buttons must be brought in line with it.
    UpdateButtons();
}

std::vector<int> CIdleTimePropPage::SelectedRows() noexcept
{
    std::vector<int> rows;
    HWND list = GetDlgItem(IDC_PERIODS);
    try {
        // Starting at -1 searches from the first row, and the list answers -1 when no selected row
        // is left. The rows therefore come out in ascending order.
        for (int i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
             i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)))
            rows.push_back(i);
    } catch (...) {
    }
    return rows;
}

// Deleting works on any number of rows, changing on exactly one. Without a job both buttons stay
// disabled.
void CIdleTimePropPage::UpdateButtons() noexcept
{
    const size_t selected = m_job ? SelectedRows().size() : 0;
    EnableWindow(GetDlgItem(IDC_DELETE), selected > 0);
    EnableWindow(GetDlgItem(IDC_CHANGE), selected == 1);
}

void CIdleTimePropPage::OnAdd() noexcept
{
    // Both pickers open at the job's start, as a date or, without one, as a duration record.
    CIdleTimeEditDlg dialog(m_facts.start, m_facts.start);
    if (dialog.Run(GetActiveWindow()) != IDOK)
        return;
    // The job's finish may have changed since the page was opened.
    m_facts = ReadIdleTimeJob(m_job.Get());
    // Refused is the starting value so that an exception during the merge leaves the page
    // unmarked.
    MergeResult merged = MergeResult::Refused;
    try {
        merged = MergeIdlePeriod(m_periods, Minutes(dialog.Start()), Minutes(dialog.Finish()), m_facts.startBound,
                                 m_facts.finishBound);
    } catch (...) {
    }
    // Refused and Inside leave the list as it was, so there is nothing to apply.
    if (merged != MergeResult::Refused && merged != MergeResult::Inside)
        SetDirty(true);
    // Needed even after a refused merge, since the job's start and finish were read anew.
    Refresh();
}

// Edits the selected period by taking it out of the list and merging the edited one. With it gone
// the merge cannot join the new bounds to the old ones, so a period can also be shortened.
void CIdleTimePropPage::OnChange() noexcept
{
    std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || size_t(rows.front()) >= m_periods.size())
        return;
    const size_t index = size_t(rows.front());
    // A copy, because the erase below destroys the element and a refused merge has to put it back.
    const IdlePeriod old = m_periods[index];
    CIdleTimeEditDlg dialog(Shown(old.start), Shown(old.finish));
    if (dialog.Run(GetActiveWindow()) != IDOK)
        return;
    m_facts = ReadIdleTimeJob(m_job.Get());
    try {
        // The edited period is merged like a new one; one that cannot be
        // merged leaves the old period where it was.
        m_periods.erase(m_periods.begin() + std::ptrdiff_t(index));
        MergeResult merged = MergeIdlePeriod(m_periods, Minutes(dialog.Start()), Minutes(dialog.Finish()),
                                             m_facts.startBound, m_facts.finishBound);
        // Unlike in OnAdd, Inside counts as a change here: the old period is already removed and
        // the edited one is covered by another.
        if (merged == MergeResult::Refused)
            m_periods.insert(m_periods.begin() + std::ptrdiff_t(index), old);
        else
            SetDirty(true);
    } catch (...) {
    }
    Refresh();
}

void CIdleTimePropPage::OnDelete() noexcept
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Sorting through reverse iterators gives descending order. With rows 1 and 3 selected, 3 goes
    // first, so index 1 still names the right period; the other way round 3 would have become 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        if (size_t(row) < m_periods.size())
            m_periods.erase(m_periods.begin() + row);
    SetDirty(true);
    Refresh();
}

// Checks the delay before anything is written, so bad input leaves the job untouched. Then the
// stored periods are overwritten by index, further ones added and the surplus deleted: with 3
// stored and 2 in the list, 0 and 1 are set and 2 is deleted. The first failing call ends the
// method with its code.
HRESULT CIdleTimePropPage::ApplyChanges() noexcept
{
    if (!m_job)
        return S_OK;
    char16_t text[32] = {};
    GetWindowTextW(GetDlgItem(IDC_DELAY), text, 32);
    long days = 0;
    // An empty field is refused rather than read as 0.
    bool valid = text[0] != 0;
    // The limit is tested after each digit, so days cannot overflow however long the text is. For
    // 70000 the value reaches 7000 after four digits and the fifth takes it past 65535, which ends
    // the loop. Characters other than digits are refused too, since ES_NUMBER does not filter
    // pasted text.
    for (const char16_t* c = text; *c && valid; ++c) {
        valid = *c >= u'0' && *c <= u'9';
        days = days * 10 + (*c - u'0');
        valid = valid && days <= kMaxDelayDays;
    }
    if (!valid) {
        MessageBoxW(m_hWnd, u"Задержка задается целым числом рабочих суток от 0 до 65535", u"Внимание",
                    MB_OK | MB_ICONWARNING);
        return E_INVALIDARG;
    }
    int stored = 0;
    m_job->GetIdleTimesCount(&stored);
    for (size_t i = 0; i < m_periods.size(); ++i) {
        // Stored as durations from the job's start, whatever the page shows.
        SYSTEMTIME start = DurationFromMinutes(m_periods[i].start);
        SYSTEMTIME finish = DurationFromMinutes(m_periods[i].finish);
        HRESULT hr = int(i) < stored ? m_job->SetIdleTime(int(i), start, finish, m_periods[i].type)
                                     : m_job->AddIdleTime(start, finish, m_periods[i].type);
        if (FAILED(hr))
            return hr;
    }
    // Runs from the highest index down, so a deletion does not move the ones still to be deleted.
    for (int i = stored - 1; i >= int(m_periods.size()); --i)
        if (HRESULT hr = m_job->DelIdleTime(i); FAILED(hr))
            return hr;
    // Only the days are edited on the page; the other fields of the delay go back as they were
    // read. m_delay takes the new value only once the job has accepted it.
    SYSTEMTIME delay = m_delay;
    delay.wDay = WORD(days);
    if (HRESULT hr = m_job->SetDelay(delay); FAILED(hr))
        return hr;
    m_delay = delay;
    return S_OK;
}

// Returns true for what the page handles itself; the rest is reflected by the caller.
bool CIdleTimePropPage::OnCommand(WORD id, WORD code) noexcept
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ADD: OnAdd(); return true;
        case IDC_CHANGE: OnChange(); return true;
        case IDC_DELETE: OnDelete(); return true;
        default: break;
        }
    }
    if (id == IDC_DELAY && code == EN_CHANGE) {
        if (!m_refreshing)
            SetDirty(true);
        return true;
    }
    return false;
}

bool CIdleTimePropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        // Deals with later style changes, so that the control-parent style set in OnInitDialog is
        // kept.
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam))) {
            result = 0;
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == UINT_PTR(IDC_PERIODS)) {
            // Selection changes made with the keyboard arrive as LVN_ITEMCHANGED, so the buttons
            // follow them as well as clicks.
            if (hdr->code == NM_CLICK || hdr->code == LVN_ITEMCHANGED)
                UpdateButtons();
            result = 0;
            return true;
        }
        // This brings the hidden picker its own notifications, from which it fills the days, hours
        // and minutes of the duration format.
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
    default:
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace brask
