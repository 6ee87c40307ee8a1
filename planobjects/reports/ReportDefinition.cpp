// The definition page of the template editor.
#include "ReportDefinition.h"

#include "EditorPages.h"
#include "common/PlanDate.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <algorithm>
#include <string>

namespace reports {

namespace {

using DefinitionDlg = CReportDefinition;
constexpr DWORD kDefShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDefTab = kDefShown | WS_TABSTOP;
// The id shared by the frames and labels that no code looks up. The period frame has an id of its
// own because UpdateControls greys it.
constexpr WORD kDefNoId = WORD(-1);

// Neither list box has LBS_SORT and neither combo box has CBS_SORT, so rows stay where the code
// puts them. The rest of the page depends on this, because it uses row numbers as indexes into its
// vectors. The height of 80 on the combo boxes includes their dropped lists.
const KvDialogItem kDefinitionItems[] = {
    {u"BUTTON", u"", kDefNoId, kDefShown | BS_GROUPBOX, 0, 7, 3, 230, 28},
    {u"STATIC", u"Строки отчета:", kDefNoId, kDefShown, 0, 14, 15, 60, 8},
    {u"COMBOBOX", u"", DefinitionDlg::IDC_ROW_KIND, kDefTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 80, 13, 150, 80},
    {u"BUTTON", u"Столбцы", kDefNoId, kDefShown | BS_GROUPBOX, 0, 7, 34, 230, 110},
    {u"LISTBOX", u"", DefinitionDlg::IDC_AVAILABLE, kDefTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 14, 46, 92, 92},
    {u"BUTTON", u"", DefinitionDlg::IDC_ADD, kDefTab, 0, 112, 54, 18, 16},
    {u"BUTTON", u"", DefinitionDlg::IDC_REMOVE, kDefTab, 0, 112, 74, 18, 16},
    {u"BUTTON", u"", DefinitionDlg::IDC_UP, kDefTab, 0, 112, 98, 18, 16},
    {u"BUTTON", u"", DefinitionDlg::IDC_DOWN, kDefTab, 0, 112, 118, 18, 16},
    {u"LISTBOX", u"", DefinitionDlg::IDC_CHOSEN, kDefTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 138, 46, 92, 92},
    {u"BUTTON", u"Отчетный период", DefinitionDlg::IDC_PERIOD_GROUP, kDefShown | BS_GROUPBOX, 0, 7, 148, 230, 64},
    {u"STATIC", u"Начало:", kDefNoId, kDefShown, 0, 14, 160, 60, 8},
    {u"SysDateTimePick32", u"", DefinitionDlg::IDC_START, kDefTab | DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 14, 170, 66, 13},
    {u"STATIC", u"Окончание:", kDefNoId, kDefShown, 0, 88, 160, 60, 8},
    {u"SysDateTimePick32", u"", DefinitionDlg::IDC_END, kDefTab | DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 0, 88, 170, 66, 13},
    {u"BUTTON", u"Весь проект", DefinitionDlg::IDC_WHOLE, kDefTab | BS_AUTOCHECKBOX, 0, 164, 172, 66, 10},
    {u"STATIC", u"Временной интервал:", kDefNoId, kDefShown, 0, 14, 194, 80, 8},
    {u"COMBOBOX", u"", DefinitionDlg::IDC_INTERVAL, kDefTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 100, 192, 96, 80},
};

const KvDialogTemplate kDefinitionPage{WS_CHILD | DS_SETFONT,
                                       0,
                                       0,
                                       0,
                                       244,
                                       218,
                                       u"Определение отчета",
                                       nullptr,
                                       8,
                                       u"MS Shell Dlg",
                                       kDefinitionItems,
                                       int(std::size(kDefinitionItems))};

// The position in this array is the value kept in RowKind: OnInitDialog selects the row by it and
// OnRowKindChanged reads the row number back. A new name must therefore keep the order of the RK_
// values.
const char16_t* const kRowKindNames[] = {u"Проект", u"Работа/Ресурс", u"Работы", u"Материалы", u"Машины"};
// Works the same way for TimeInterval: picking "Недели", the third name, stores 2.
const char16_t* const kIntervalNames[] = {u"Без разбиения", u"Дни", u"Недели", u"Месяцы", u"Кварталы", u"Годы"};

// A column as the tables below hold it. The caption is UTF-16 here and becomes ANSI when Append
// turns the entry into a ReportColumn.
struct SCatalogueEntry {
    uint16_t id;
    const char16_t* caption;
};

// An id has meaning only within its row kind, so the same number can stand for different columns
// in two lists. The order of the entries is what ColumnCatalogue returns; the page sorts them by
// caption before it shows them.
const SCatalogueEntry kProjectColumns[] = {
    {0xFF04, u"Даты"}, {0xFF05, u"Длительность"}, {0xFF07, u"Состояние задач"}, {0xFF06, u"Стоимость"}};

const SCatalogueEntry kJobResourceColumns[] = {
    {0xFF11, u"Номер"},         {0xFF12, u"Шифр"},         {0xFF13, u"Работы"},
    {0xFF14, u"Объем"},         {0xFF15, u"Ед. измерения"}, {0xFF16, u"Длительность"},
    {0xFF17, u"Дата начала"},   {0xFF18, u"Дата окончания"}, {0xFF19, u"Исполнитель"},
    {0xFF1A, u"% завершения"}};

// In the order of the two halves of the job table: first column top to
// bottom, then the second.
const SCatalogueEntry kJobColumns[] = {
    {100, u"Номер"},
    {101, u"Шифр"},
    {102, u"Наименование"},
    {0xFF20, u"Объем"},
    {104, u"Единицы измерения"},
    {105, u"Дата начала"},
    {106, u"Дата окончания"},
    {107, u"Ранняя дата начала"},
    {108, u"Поздняя дата начала"},
    {109, u"Ранняя дата окончания"},
    {110, u"Поздняя дата окончания"},
    {113, u"Длительность"},
    {0xFF08, u"Стоимость"},
    {0xFF09, u"Стоимость материалов"},
    {0xFF0A, u"Стоимость эксплуатации машин"},
    {0xFF0B, u"Заработная плата рабочих"},
    {119, u"Количество человек в смену"},
    {120, u"Количество машин в смену"},
    {0xFF0C, u"Трудозатраты"},
    {0xFF0D, u"Машинозатраты"},
    {123, u"Производительность"},
    {131, u"Календарная продолжительность"},
    {132, u"Комментарий"},
    {134, u"Свободный резерв"},
    {135, u"Полный резерв"},
    {0xFF0E, u"Дополнительные затраты"},
    {137, u"Календарные настройки"},
    {0xFF21, u"Выполненный объем работ"},
    {139, u"Процент завершения"},
    {140, u"Длительность выполненных работ"},
    {0xFF1F, u"Стоимость выполненных работ"},
    {142, u"Оставшийся объем"},
    {143, u"Оставшаяся стоимость"},
    {144, u"Оставшаяся длительность"},
    {145, u"Фактическая дата начала"},
    {146, u"Фактическая дата окончания"},
    {149, u"Базовая дата начала"},
    {150, u"Отклонение начала"},
    {151, u"Базовая дата окончания"},
    {152, u"Отклонение окончания"},
    {153, u"Базовая длительность"},
    {154, u"Отклонение длительности"},
    {0xFF0F, u"Базовая стоимость"},
    {156, u"Отклонение стоимости"},
    {0xFF22, u"Базовый объем"},
    {158, u"Отклонение объема"},
    {161, u"Тип работы"},
    {165, u"ФСВР"},
    {167, u"БСЗР"},
    {169, u"БСВР"},
    {171, u"ОКП"},
    {172, u"ОПС"},
    {173, u"ИОС"},
    {174, u"ИОКП"},
    {175, u"ПЭВ"},
    {176, u"ПОПЗ"},
    {177, u"ОПЗ"},
    {186, u"Исполнитель"},
    {190, u"Доля в цене контракта (%)"},
};

// The resource list is cut in two because the two usage dates that belong between the halves have
// ids that differ for materials and machines. ColumnCatalogue adds those dates itself.
const SCatalogueEntry kResourceColumnsHead[] = {
    {0, u"Шифр"},
    {1, u"Наименование"},
    {2, u"Единицы измерения"},
    {3, u"Стоимость единицы"},
    {0xFF1B, u"Количество"},
    {32, u"Базовое кол-во"},
    {22, u"Отклонение кол-ва"},
    {0xFF1C, u"Фактическое кол-во"},
    {24, u"Оставшееся кол-во"},
    {25, u"Доступное кол-во"},
    {26, u"Превышение доступности"},
    {0xFF1D, u"Общая стоимость"},
    {37, u"Базовая стоимость"},
    {27, u"Отклонение стоимости"},
    {0xFF1E, u"Фактическая стоимость"},
    {29, u"Оставшаяся стоимость"},
};
// Follows the two usage dates, again with ids common to materials and machines.
const SCatalogueEntry kResourceColumnsTail[] = {
    {33, u"Базовая дата начала использования"},
    {34, u"Базовая дата окончания использования"},
    {30, u"Отклонение начала"},
    {31, u"Отклонение окончания"},
};

// The seven text columns "Текст 1" to "Текст 7" and the three payment
// columns that close the job and resource lists.
void AppendTextColumns(std::vector<ReportColumn>& list, int firstTextId, int paymentId)
{
    // Counting starts at 1, so firstTextId is one less than the first id used. For jobs 190 gives
    // 191 to 197, and 190 itself is already a column of kJobColumns. For resources 38 gives 39 to
    // 45.
    for (int n = 1; n <= 7; ++n)
        list.push_back({uint16_t(firstTextId + n), kv::ToAnsi(u"Текст " + kv::FromUtf8(std::to_string(n)))});
    // Three consecutive ids: 198 to 200 for jobs, 46 to 48 for materials and machines.
    list.push_back({uint16_t(paymentId), kv::ToAnsi(u"Сроки оплаты")});
    list.push_back({uint16_t(paymentId + 1), kv::ToAnsi(u"Размер аванса")});
    list.push_back({uint16_t(paymentId + 2), kv::ToAnsi(u"Сроки передачи материалов")});
}

// Taking the table by reference to an array lets the compiler deduce its length, so a table can
// grow without a count to keep in step.
template <size_t N>
void Append(std::vector<ReportColumn>& list, const SCatalogueEntry (&entries)[N])
{
    for (const SCatalogueEntry& e : entries)
        list.push_back({e.id, kv::ToAnsi(e.caption)});
}

// GDT_VALID tells the picker that the structure holds a date to show.
void SetDate(HWND picker, const SYSTEMTIME& st)
{
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

// The structure starts zeroed, so a picker that does not answer yields an all-zero date and not
// stray memory.
SYSTEMTIME GetDate(HWND picker)
{
    SYSTEMTIME st{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return st;
}

// A negative position appends the text, any other inserts it before that row. The list box keeps
// its own copy of the string, so the converted text may go out of scope on return.
void AddListText(HWND list, const std::string& caption, int at = -1)
{
    const std::u16string text = kv::FromAnsi(caption);
    SendMessageW(list, at < 0 ? LB_ADDSTRING : LB_INSERTSTRING, WPARAM(at), reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

// Builds a new list on each call, so the caller may sort it or erase from it freely. Captions
// leave here in ANSI, the form in which ReportColumn keeps them.
std::vector<ReportColumn> ColumnCatalogue(int rowKind)
{
    std::vector<ReportColumn> list;
    switch (rowKind) {
    case RK_PROJECT:
        Append(list, kProjectColumns);
        break;
    case RK_JOBS_WITH_RESOURCES:
        Append(list, kJobResourceColumns);
        break;
    case RK_JOBS:
        Append(list, kJobColumns);
        // The text and payment columns take ids 191 to 200, which leaves 201 for the additional
        // code below.
        AppendTextColumns(list, 190, 198);
        list.push_back({201, kv::ToAnsi(u"Дополнительный код")});
        break;
    case RK_MATERIALS:
    case RK_MACHINES: {
        Append(list, kResourceColumnsHead);
        // Only the ids of the two usage dates depend on the kind: 12 and 14 for materials, 11 and
        // 12 for machines. Id 12 is thus the start date in one list and the end date in the other.
        const bool materials = rowKind == RK_MATERIALS;
        list.push_back({uint16_t(materials ? 12 : 11), kv::ToAnsi(u"Дата начала использования")});
        list.push_back({uint16_t(materials ? 14 : 12), kv::ToAnsi(u"Дата окончания использования")});
        Append(list, kResourceColumnsTail);
        AppendTextColumns(list, 38, 46);
        break;
    }
    // An unknown row kind, such as the -1 of a combo box without a selection, gives an empty list
    // and no error.
    default:
        break;
    }
    return list;
}

// Both captions are converted and raised to upper case for each comparison, and only the order of
// the list changes. The sort is stable, so columns whose captions differ in case alone stay in
// their earlier order.
void SortColumnsByCaption(std::vector<ReportColumn>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const ReportColumn& a, const ReportColumn& b) {
        return kv::ToUpper(kv::FromAnsi(a.Caption)) < kv::ToUpper(kv::FromAnsi(b.Caption));
    });
}

const KvDialogTemplate& CReportDefinition::DialogTemplate() noexcept { return kDefinitionPage; }

void CReportDefinition::OnInitDialog()
{
    const HINSTANCE pictures = EditorResources();
    const struct {
        int id;
        const int* bitmaps;
    } arrows[] = {{IDC_ADD, kArrowRightBitmaps},
                  {IDC_REMOVE, kArrowLeftBitmaps},
                  {IDC_UP, kArrowUpBitmaps},
                  {IDC_DOWN, kArrowDownBitmaps}};
    for (size_t i = 0; i < std::size(arrows); ++i) {
        HIMAGELIST images = kv::win::MakeButtonImageList(
            pictures, {arrows[i].bitmaps[0], arrows[i].bitmaps[1], arrows[i].bitmaps[2]});
        // The image list is destroyed here only if Attach refuses it. After a success this method
        // must not free it, since the button is still using it.
        if (!m_arrows[i].Attach(Item(arrows[i].id), images, 0, 1, 0, 0, 2) && images)
            ImageList_Destroy(images);
    }
    HWND kinds = Item(IDC_ROW_KIND);
    for (const char16_t* name : kRowKindNames)
        SendMessageW(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The row number is the RowKind itself. CB_SETCURSEL sends no CBN_SELCHANGE, so filling the
    // page does not run OnRowKindChanged, which would clear the template's columns.
    SendMessageW(kinds, CB_SETCURSEL, WPARAM(m_t.RowKind), 0);
    HWND intervals = Item(IDC_INTERVAL);
    for (const char16_t* name : kIntervalNames)
        SendMessageW(intervals, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(intervals, CB_SETCURSEL, WPARAM(m_t.TimeInterval), 0);
    CheckDlgButton(m_hWnd, IDC_WHOLE, m_t.WholeProject ? BST_CHECKED : BST_UNCHECKED);
    UpdateControls();
    // False keeps the columns already in the template and takes them out of the available list.
    BuildColumnCatalogue(false);
    // Called again because BuildColumnCatalogue has just set both selections. During the first
    // call a new page still has them at -1, which leaves all four arrows disabled.
    UpdateControls();
}

// Brings every enabled state on the page, and the OK button of the parent window, in line with the
// template and the two selections. Handlers that change either of these call it last, once the
// vectors and list boxes agree again.
void CReportDefinition::UpdateControls()
{
    if (!m_hWnd)
        return;
    const int count = int(m_t.Columns.size());
    EnableWindow(Item(IDC_ADD), m_availableSel >= 0 ? TRUE : FALSE);
    EnableWindow(Item(IDC_REMOVE), m_chosenSel >= 0 ? TRUE : FALSE);
    // With three chosen columns, "down" works for rows 0 and 1 and "up" for rows 1 and 2. A
    // selection of -1 disables both.
    EnableWindow(Item(IDC_DOWN), m_chosenSel >= 0 && m_chosenSel < count - 1 ? TRUE : FALSE);
    EnableWindow(Item(IDC_UP), m_chosenSel > 0 && m_chosenSel < count ? TRUE : FALSE);

    // The pickers get the template's dates once; later updates keep what
    // the user picked.
    if (!m_startLoaded) {
        SetDate(Item(IDC_START), m_t.PeriodStart);
        m_startLoaded = true;
    }
    if (!m_endLoaded) {
        SetDate(Item(IDC_END), m_t.PeriodEnd);
        m_endLoaded = true;
    }
    // Without the whole-project mark the end date must be later than the start date, so equal
    // dates keep OK disabled. The dates are read from the pickers, which is why the first load
    // above has to come before this test.
    const bool periodOk =
        m_t.WholeProject || common::DateGreater(common::DateFromSystemTime(GetDate(Item(IDC_END))),
                                                common::DateFromSystemTime(GetDate(Item(IDC_START))));
    // OK needs a name, at least one column and an acceptable period. The name has no field on this
    // page and is only read here.
    EnableWindow(OkButton(), !m_t.Name.empty() && count > 0 && periodOk ? TRUE : FALSE);

    // The pickers are for jobs, materials and machines, and only while the period is not the whole
    // project. The interval, the check box and the frame below depend on the row kind alone, so
    // that the user can still clear the whole-project mark.
    const BOOL pickers = m_t.RowKind >= RK_JOBS && !m_t.WholeProject ? TRUE : FALSE;
    EnableWindow(Item(IDC_START), pickers);
    EnableWindow(Item(IDC_END), pickers);
    const BOOL period = m_t.RowKind > RK_JOBS_WITH_RESOURCES ? TRUE : FALSE;
    EnableWindow(Item(IDC_INTERVAL), period);
    EnableWindow(Item(IDC_WHOLE), period);
    EnableWindow(Item(IDC_PERIOD_GROUP), period);
}

// Rebuilds both lists from the row kind. It sets up the rule that the other methods keep: row i of
// the available list is m_available[i], and row i of the chosen list is m_t.Columns[i]. Each later
// change must be made to the vector and the list box together.
void CReportDefinition::BuildColumnCatalogue(bool clearChosen)
{
    HWND available = Item(IDC_AVAILABLE), chosen = Item(IDC_CHOSEN);
    m_available = ColumnCatalogue(m_t.RowKind);
    SendMessageW(available, LB_RESETCONTENT, 0, 0);
    SortColumnsByCaption(m_available);
    if (clearChosen) {
        // Columns of the former kind cannot be carried over, since their ids may mean something
        // else in the new list.
        m_t.Columns.clear();
    } else {
        // A column stands in one of the two lists, never in both, so whatever the template already
        // holds is taken out of the catalogue.
        m_available.erase(std::remove_if(m_available.begin(), m_available.end(),
                                         [this](const ReportColumn& c) {
                                             return std::find(m_t.Columns.begin(), m_t.Columns.end(), c) !=
                                                    m_t.Columns.end();
                                         }),
                          m_available.end());
    }
    SendMessageW(chosen, LB_RESETCONTENT, 0, 0);
    for (const ReportColumn& c : m_available)
        AddListText(available, c.Caption);
    for (const ReportColumn& c : m_t.Columns)
        AddListText(chosen, c.Caption);
    SendMessageW(available, LB_SETCURSEL, 0, 0);
    SendMessageW(chosen, LB_SETCURSEL, 0, 0);
    // The selection is read back and not assumed to be 0: in an empty list selecting row 0 fails
    // and LB_GETCURSEL returns LB_ERR, which is -1, the page's own mark for no selection.
    m_availableSel = int(SendMessageW(available, LB_GETCURSEL, 0, 0));
    m_chosenSel = int(SendMessageW(chosen, LB_GETCURSEL, 0, 0));
}

// Changing the kind resets whatever depended on the old one: the filter, the period and the chosen
// columns. The new kind has to be stored first, because BuildColumnCatalogue and UpdateControls
// read it from the template.
void CReportDefinition::OnRowKindChanged()
{
    m_t.RowKind = int32_t(SendMessageW(Item(IDC_ROW_KIND), CB_GETCURSEL, 0, 0));
    m_t.Filter = ReportFilter{};
    m_t.Filter.Caption = kv::ToAnsi(u"[Примененный фильтр]");
    // Project rows and job rows with resources have their period controls disabled. With the mark
    // set, the date test in UpdateControls cannot hold OK back for them.
    m_t.WholeProject = 1;
    CheckDlgButton(m_hWnd, IDC_WHOLE, BST_CHECKED);
    BuildColumnCatalogue(true);
    UpdateControls();
    // SendMessage returns only after the sheet has handled the message, so it goes last, when this
    // page and the template already agree.
    SendMessageW(GetParent(m_hWnd), kRowKindChanged, 0, 0);
}

// Moves the selected available column into the report, right after the selected chosen one, or to
// the front if none is selected. With row 1 chosen the new column becomes row 2 and is selected,
// so repeated clicks add columns one below another.
void CReportDefinition::AddColumn()
{
    if (m_availableSel < 0 || size_t(m_availableSel) >= m_available.size())
        return;
    const int a = m_availableSel;
    const int at = m_chosenSel >= 0 ? m_chosenSel + 1 : 0;
    HWND available = Item(IDC_AVAILABLE), chosen = Item(IDC_CHOSEN);
    // The column is copied into the template and its caption into the list box before the entry is
    // erased from m_available below. Erasing first would make index a point at the next column.
    m_t.Columns.insert(m_t.Columns.begin() + at, m_available[size_t(a)]);
    AddListText(chosen, m_available[size_t(a)].Caption, at);
    SendMessageW(chosen, LB_SETCURSEL, WPARAM(at), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the stored selection has to be updated by hand
    // wherever the code moves it.
    m_chosenSel = at;
    m_available.erase(m_available.begin() + a);
    SendMessageW(available, LB_DELETESTRING, WPARAM(a), 0);
    // The next column slides into row a and is selected. If the last one was taken the selection
    // steps back: of five rows with a = 4, four remain and row 3 is selected. When none remain, a
    // - 1 is -1, which clears the selection.
    SendMessageW(available, LB_SETCURSEL, WPARAM(a < int(m_available.size()) ? a : a - 1), 0);
    m_availableSel = int(SendMessageW(available, LB_GETCURSEL, 0, 0));
    UpdateControls();
}

// Returns the selected column to its alphabetical place in the available list and selects it
// there.
void CReportDefinition::RemoveColumn()
{
    if (m_chosenSel < 0 || size_t(m_chosenSel) >= m_t.Columns.size())
        return;
    const int c = m_chosenSel;
    HWND available = Item(IDC_AVAILABLE), chosen = Item(IDC_CHOSEN);
    // A copy, not a reference, because the entry is erased from the template before the method
    // ends.
    const ReportColumn column = m_t.Columns[size_t(c)];
    m_available.push_back(column);
    SortColumnsByCaption(m_available);
    // The other entries were already in order, so sorting moves only the returned column.
    // Inserting one row at the position found therefore keeps the list box equal to the vector
    // without refilling it.
    const int at = int(std::find(m_available.begin(), m_available.end(), column) - m_available.begin());
    AddListText(available, column.Caption, at);
    SendMessageW(available, LB_SETCURSEL, WPARAM(at), 0);
    m_availableSel = int(SendMessageW(available, LB_GETCURSEL, 0, 0));
    m_t.Columns.erase(m_t.Columns.begin() + c);
    SendMessageW(chosen, LB_DELETESTRING, WPARAM(c), 0);
    // Selects the column that took the removed one's place, or the new last one. For an emptied
    // list this is -1, which clears the selection.
    const int next = c < int(m_t.Columns.size()) ? c : c - 1;
    SendMessageW(chosen, LB_SETCURSEL, WPARAM(next), 0);
    m_chosenSel = int(SendMessageW(chosen, LB_GETCURSEL, 0, 0));
    UpdateControls();
}

// Swaps the selected column with the one above it. The first row and a missing selection are both
// turned away by c <= 0.
void CReportDefinition::MoveColumnUp()
{
    const int c = m_chosenSel;
    if (c <= 0 || size_t(c) >= m_t.Columns.size())
        return;
    std::swap(m_t.Columns[size_t(c) - 1], m_t.Columns[size_t(c)]);
    HWND chosen = Item(IDC_CHOSEN);
    // The neighbour's row is moved, not the selected one. With A B C D and c = 2 the vector
    // becomes A C B D; deleting row 1 leaves A C D, and inserting Columns[2], now B, at row 2
    // gives A C B D. Row 1 is then selected, which is C again.
    SendMessageW(chosen, LB_DELETESTRING, WPARAM(c - 1), 0);
    AddListText(chosen, m_t.Columns[size_t(c)].Caption, c);
    SendMessageW(chosen, LB_SETCURSEL, WPARAM(c - 1), 0);
    m_chosenSel = c - 1;
    UpdateControls();
}

// The mirror of MoveColumnUp: the neighbour below is taken out and put back above the selected
// row.
void CReportDefinition::MoveColumnDown()
{
    const int c = m_chosenSel;
    // Adding 1 to c, and not subtracting 1 from size(), keeps the test right for an empty list,
    // where the unsigned subtraction would wrap round.
    if (c < 0 || size_t(c) + 1 >= m_t.Columns.size())
        return;
    std::swap(m_t.Columns[size_t(c)], m_t.Columns[size_t(c) + 1]);
    HWND chosen = Item(IDC_CHOSEN);
    // With A B C D and c = 1 the vector becomes A C B D; deleting row 2 leaves A B D, and
    // inserting Columns[1], now C, at row 1 gives the same order.
    SendMessageW(chosen, LB_DELETESTRING, WPARAM(c + 1), 0);
    AddListText(chosen, m_t.Columns[size_t(c)].Caption, c);
    SendMessageW(chosen, LB_SETCURSEL, WPARAM(c + 1), 0);
    m_chosenSel = c + 1;
    UpdateControls();
}

// Returns true for a message it has dealt with and false for one left to the caller. The window
// handle parameter is ignored, so m_hWnd must be set before WM_INITDIALOG arrives.
bool CReportDefinition::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            // TRUE lets the dialog manager give the focus to the first control that can take it.
            result = TRUE;
            return true;
        }
        if (msg == WM_NOTIFY) {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (!hdr || hdr->code != DTN_DATETIMECHANGE)
                return false;
            // The template takes the new date at once, even if the period is not acceptable yet.
            // UpdateControls then decides whether OK may be pressed.
            if (hdr->idFrom == UINT_PTR(IDC_START))
                m_t.PeriodStart = GetDate(Item(IDC_START));
            else if (hdr->idFrom == UINT_PTR(IDC_END))
                m_t.PeriodEnd = GetDate(Item(IDC_END));
            else
                return false;
            UpdateControls();
            return true;
        }
        if (msg != WM_COMMAND)
            return false;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case IDC_ROW_KIND:
            if (code == CBN_SELCHANGE)
                OnRowKindChanged();
            return true;
        case IDC_AVAILABLE:
            if (code == LBN_SELCHANGE) {
                m_availableSel = int(SendMessageW(Item(IDC_AVAILABLE), LB_GETCURSEL, 0, 0));
                UpdateControls();
            } else if (code == LBN_DBLCLK) {
                // The first click of the pair has already sent LBN_SELCHANGE, so the stored
                // selection is the row under the mouse.
                AddColumn();
            }
            return true;
        case IDC_CHOSEN:
            if (code == LBN_SELCHANGE) {
                m_chosenSel = int(SendMessageW(Item(IDC_CHOSEN), LB_GETCURSEL, 0, 0));
                UpdateControls();
            } else if (code == LBN_DBLCLK) {
                RemoveColumn();
            }
            return true;
        case IDC_ADD:
            AddColumn();
            return true;
        case IDC_REMOVE:
            RemoveColumn();
            return true;
        case IDC_UP:
            MoveColumnUp();
            return true;
        case IDC_DOWN:
            MoveColumnDown();
            return true;
        case IDC_WHOLE:
            // The automatic check box has switched itself before this command arrives, so the
            // state read here is the new one.
            m_t.WholeProject = IsDlgButtonChecked(m_hWnd, IDC_WHOLE) == BST_CHECKED ? 1 : 0;
            UpdateControls();
            return true;
        case IDC_INTERVAL:
            // No enabled state depends on the interval, so UpdateControls is not needed.
            if (code == CBN_SELCHANGE)
                m_t.TimeInterval = int32_t(SendMessageW(Item(IDC_INTERVAL), CB_GETCURSEL, 0, 0));
            return true;
        default:
            return false;
        }
    } catch (...) {
        // The method is noexcept, so an exception leaving it would end the program. The message
        // counts as handled, and changes made before the throw remain.
        return true;
    }
}

}  // namespace reports
