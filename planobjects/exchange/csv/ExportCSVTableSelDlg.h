// "Выбор таблицы" (dialog 334): the user picks one of the job table view's
// tables, whose columns then fill the CSV mapping list.
#pragma once

#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace osgard {

inline constexpr int IDC_CSV_TABLE_LIST = 575;
inline constexpr const char16_t* kTableDialogCaption = u"Выбор таблицы";

class CExportCSVTableSelDlg {
public:
    explicit CExportCSVTableSelDlg(std::vector<std::u16string> tables) : m_tables(std::move(tables)) {}

    // IDOK with a table chosen, IDCANCEL otherwise (at once when there is none).
    INT_PTR DoModal(HWND owner);
    // The chosen table, -1 after Cancel.
    int Selection() const { return m_selection; }

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<std::u16string> m_tables;
    int m_selection = -1;
};

}  // namespace osgard
