// CIdleTimePropPage: the property page of a job line that shows the job,
// its idle periods and its delay, and writes the periods and the delay back
// to the job line on Apply.
#pragma once

#include "IdlePeriods.h"
#include "IdleTimeJob.h"

#include "idl/QMJobLineLibrary.h"

#include <kvwin/winobj.h>

#include <vector>

namespace brask {

class CIdleTimePropPage : public kv::win::PropertyPageImpl<CIdleTimePropPage> {
public:
    enum : int {
        IDD = 202,
        IDC_ADD = 201,
        IDC_CHANGE = 202,
        IDC_DELETE = 203,
        IDC_PERIODS = 204,
        IDC_FORMATTER = 205,
        IDC_DELAY = 215,
        IDC_JOB_NAME = 217,
        IDC_START_DATE = 218,
        IDC_END_DATE = 219,
    };

    CIdleTimePropPage() noexcept;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return u"Разрывы и задержка"; }

    HRESULT ApplyChanges() noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CIdleTimePropPage() override = default;

private:
    void OnInitDialog() noexcept;
    void SetUpList() noexcept;
    void Refresh() noexcept;
    void UpdateButtons() noexcept;
    void OnAdd() noexcept;
    void OnChange() noexcept;
    void OnDelete() noexcept;
    bool OnCommand(WORD id, WORD code) noexcept;
    // The period bounds as the dialog and the list show them (dates with a
    // start, durations without), and back to minutes from the job's start.
    SYSTEMTIME Shown(int64_t minutes) const noexcept;
    int64_t Minutes(const SYSTEMTIME& shown) const noexcept;
    // The hidden picker's text of a value.
    std::u16string FormatterText(const SYSTEMTIME& value) noexcept;
    std::vector<int> SelectedRows() noexcept;

    kv::ComPtr<IPlanJobLine> m_job;
    IdleTimeJob m_facts;
    SYSTEMTIME m_delay{};
    std::vector<IdlePeriod> m_periods;
    bool m_refreshing = false;
};

}  // namespace brask
