// CResourcesPropPage: the project resources page. It edits one resource line
// of the project's lists (name, code, unit, price and available quantity),
// shows its quantities, costs and period of use, and lists the jobs that use
// it with the quantity, cost and dates of each use.
#pragma once

#include "PlanPropPage.h"

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <string>

namespace osgard::pages {

class CResourcesPropPage : public PlanPropPage<CResourcesPropPage> {
public:
    enum : int {
        IDD = 332,
        IDC_NAME = 203,
        IDC_CODE = 202,
        IDC_UNIT = 204,
        IDC_PRICE = 574,
        IDC_TOTAL_QUANTITY = 575,
        IDC_ACTUAL_QUANTITY = 576,
        IDC_REMAINED_QUANTITY = 577,
        IDC_AVAILABLE = 578,
        IDC_INCREASE = 579,
        IDC_TOTAL_COST = 580,
        IDC_ACTUAL_COST = 581,
        IDC_REMAINED_COST = 582,
        IDC_START = 583,
        IDC_FINISH = 584,
        IDC_JOBS = 570,
    };

    CResourcesPropPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CResourcesPropPage() override = default;

private:
    // False when the initialisation ended before the fields were filled.
    bool FillControls();
    void SetUpList() noexcept;
    void FillJobs();
    void AddJobRow(const std::u16string (&texts)[6]);
    void DisableEditing() noexcept;
    void SetText(int id, const std::u16string& text) noexcept;

    kv::ComPtr<ILine> m_line;
    kv::ComPtr<ILine> m_jobsRoot, m_materialsRoot, m_machinesRoot;
    kv::ComPtr<IForm> m_form;
    GUID m_jobType{}, m_materialType{}, m_machineType{}, m_labourType{};
    // Set once a dialog initialisation filled the fields from the line: only
    // then does Apply write them back.
    bool m_filled = false;
};

}  // namespace osgard::pages
