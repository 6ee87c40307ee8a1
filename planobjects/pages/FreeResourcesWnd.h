// CJobLineResLineWnd: the modal window "Свободные ресурсы проекта" in which
// the user picks, from the project's own labour, machines or materials, the
// resources to add to the jobs of the resource links page. It narrows the
// list by keywords and marks the rows selected; the rows belong to the page.
#pragma once

#include "model/ResLinkRecord.h"

#include <kvwin/winobj.h>

#include <vector>

namespace osgard::pages {

class CJobLineResLineWnd : public kv::win::DialogImpl<CJobLineResLineWnd> {
public:
    enum : int {
        IDD = 254,
        IDC_LIST = 228,
        IDC_SEARCH = 392,
        IDC_ANY_KEYWORD = 393,
        IDC_ALL_KEYWORDS = 394,
        IDC_FIND = 3,
        IDC_RESET = 4,
    };

    // `rows` may be null: the window then offers nothing.
    explicit CJobLineResLineWnd(std::vector<SFreeResource>* rows) noexcept : m_rows(rows) {}
    ~CJobLineResLineWnd() = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK or IDCANCEL; the rows' selected flags tell the choice.
    INT_PTR Run() noexcept { return DoModal(GetActiveWindow()); }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog();
    void FillList();
    void OnSelectionChanged() noexcept;
    void Find();
    void ResetSearch();

    std::vector<SFreeResource>* m_rows;
    // One flag per row, in row order: 1 shown, 0 hidden by the search.
    std::vector<int> m_visible;
};

}  // namespace osgard::pages
