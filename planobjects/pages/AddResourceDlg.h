// CAddOwneMaterialDlg: the modal dialog in which the resource links page
// enters a new material or machine, or changes a material, machine or labour
// resource. Two masks tell which fields it shows and which the user may
// change; "Заменить..." takes the name, code, unit and cost of the current
// material or machine of Vessora's price base. It edits a copy of the
// record; the page takes it back after IDOK.
#pragma once

#include "model/ResLinkRecord.h"

#include <kvwin/winobj.h>

namespace osgard::pages {

// The fields of the dialog, as bits of the show and enable masks.
enum AddResourceField : unsigned {
    ARF_NAME = 0x1,
    ARF_CODE = 0x2,
    ARF_UNIT = 0x4,
    ARF_RATE = 0x8,
    ARF_COST = 0x10,
    ARF_QUANTITY = 0x20,
    ARF_REPLACE = 0x40,
    ARF_CHARGING = 0x80,
    ARF_PROFILE = 0x100,
    ARF_START = 0x200,
    ARF_FINISH = 0x400,
};

class CAddOwneMaterialDlg : public kv::win::DialogImpl<CAddOwneMaterialDlg> {
public:
    enum : int {
        IDD = 313,
        IDC_GROUP = 489,
        IDC_NAME = 403,
        IDC_CODE = 405,
        IDC_UNIT = 482,
        IDC_RATE = 483,
        IDC_COST = 485,
        IDC_QUANTITY = 538,
        IDC_REPLACE = 229,
        IDC_CHARGING = 516,
        IDC_PROFILE = 522,
        IDC_START = 523,
        IDC_FINISH = 520,
        IDC_OK = 486,
    };

    CAddOwneMaterialDlg(HWND parent, int kind, unsigned showMask, unsigned enableMask) noexcept
        : m_parent(parent), m_kind(kind), m_showMask(showMask), m_enableMask(enableMask)
    {
    }
    ~CAddOwneMaterialDlg() = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // The range both date pickers allow (all zero: none).
    void SetDateRange(const SYSTEMTIME& minimum, const SYSTEMTIME& maximum) noexcept
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    void SetRecord(const SResLinkRecord& record) { m_record = record; }
    const SResLinkRecord& Record() const noexcept { return m_record; }

    INT_PTR Run() noexcept { return DoModal(GetActiveWindow()); }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog();
    void OnStartChanged() noexcept;
    void OnReplace();
    void OnOk();

    HWND m_parent;
    int m_kind;
    unsigned m_showMask;
    unsigned m_enableMask;
    SYSTEMTIME m_minimum{};
    SYSTEMTIME m_maximum{};
    SResLinkRecord m_record;
};

}  // namespace osgard::pages
