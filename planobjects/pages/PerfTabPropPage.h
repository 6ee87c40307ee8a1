// CJobLinePerfTabPropPage: the job performance page. It keeps the dated
// entries of work performed on one job in an owner-data list with in-place
// editors, and writes changed, new and removed entries back as the job's
// sub-lines on Apply.
#pragma once

#include "PlanPropPage.h"
#include "model/PerfEntries.h"

#include "common/ui/PopupList.h"
#include "common/ui/SmartEdit.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

namespace osgard::pages {

class CJobLinePerfTabPropPage : public PlanPropPage<CJobLinePerfTabPropPage> {
public:
    enum : int {
        IDD = 306,
        IDC_ENTRIES = 459,
        IDC_ADD = 230,
        IDC_REMOVE = 231,
        IDC_DATE_EDITOR = 1503,
    };

    CJobLinePerfTabPropPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // The entries the page holds (for tests and the frame's scripts).
    const PerfEntries& Entries() const noexcept { return m_entries; }

protected:
    ~CJobLinePerfTabPropPage() override;

private:
    void OnInitDialog() noexcept;
    void SetUpList() noexcept;
    void ReadEntries() noexcept;
    void OpenEditor(int row, int column) noexcept;
    bool OnNotify(const NMHDR& hdr, LRESULT& result) noexcept;
    int SelectedRow() const noexcept;
    void Refresh() noexcept;

    kv::ComPtr<ILine> m_job;
    GUID m_jobType{};
    GUID m_perfType{};
    PerfEntries m_entries;
    common::CSmartEdit m_edit;
    common::CPopupList m_modes;
    HWND m_dateEditor = nullptr;
    SYSTEMTIME m_dateOpened{};
};

}  // namespace osgard::pages
