// CUsersCost: the modal dialog in which the resource links page enters a new
// additional expense or changes one: its name, amount, the way its cost is
// charged over the job and whether it follows the job's volume. It edits a
// copy of the record; the page takes it back after IDOK.
#pragma once

#include "model/ResLinkRecord.h"

#include <kvwin/winobj.h>

namespace osgard::pages {

class CUsersCost : public kv::win::DialogImpl<CUsersCost> {
public:
    enum : int {
        IDD = 314,
        IDC_NAME = 403,
        IDC_AMOUNT = 485,
        IDC_CHARGING = 516,
        IDC_LINK_VOLUME = 553,
        IDC_ADD = 230,
    };

    CUsersCost(const SResLinkRecord& record, HWND parent) : m_record(record), m_parent(parent) {}
    ~CUsersCost() = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;

    INT_PTR Run() noexcept { return DoModal(GetActiveWindow()); }
    const SResLinkRecord& Record() const noexcept { return m_record; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog();
    void OnAdd();

    SResLinkRecord m_record;
    HWND m_parent;
};

// The cost-charging items of the resource dialogs: text and item data.
void FillCostCharging(HWND combo, int selected) noexcept;

}  // namespace osgard::pages
