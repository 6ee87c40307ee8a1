// Dialog 335 "Назначение кодов": lists the rate bases of Vessora's native
// engine by name and, on OK, gives every job of the plan the alternative
// code that the chosen base holds for the job's code.
#pragma once

#include "idl/Host.h"
#include "idl/PlanDatabase.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

#include <vector>

namespace osgard {

class CAssignAltCodeDlg : public kv::win::DialogImpl<CAssignAltCodeDlg> {
public:
    enum : int { IDD = 335, IDC_PROMPT = 576, IDC_BASES = 543, IDC_CLEAR = 568, IDC_PROGRESS = 550 };

    CAssignAltCodeDlg(IEnumUnknown* bases, IForm* form, ITypeManager2* types) : m_enum(bases), m_form(form), m_types(types)
    {
    }

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog();
    void OnOK();
    void AssignCodes();

    kv::ComPtr<IEnumUnknown> m_enum;
    kv::ComPtr<IForm> m_form;
    kv::ComPtr<ITypeManager2> m_types;
    std::vector<kv::ComPtr<IUnknown>> m_bases;
};

}  // namespace osgard
