// CJobLineJobLenPropPage: the job duration page. It edits the scheduling
// values of one job fully, or the values that fit many jobs at once of
// several, and writes them through the job line on Apply.
#pragma once

#include "PlanPropPage.h"
#include "model/JobLenModel.h"

#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace osgard::pages {

// Keeps the state of the job duration page between the dialog's messages: references to the jobs
// being edited, flags describing them, the combined values and the numbers held for the checks of
// Apply. ProcessWindowMessage is the entry for dialog messages, and ApplyChanges is the entry for
// writing the values back. The class passes itself to PlanPropPage as a template argument, so the
// base can reach the static DialogTemplate and Title without virtual calls. The destructor is
// protected, so outside code can neither delete a page directly nor place one on the stack.
class CJobLineJobLenPropPage : public PlanPropPage<CJobLineJobLenPropPage> {
public:
    // An unscoped enum with int as its base, so these IDs go straight into helpers that take an
    // int id, such as SetText and Enable, without a cast.
    enum : int {
        IDD = 209,
        IDC_NAME = 403,
        IDC_CODE = 405,
        IDC_NUMBER = 413,
        IDC_VOLUME = 409,
        IDC_UNIT = 414,
        IDC_COST = 410,
        IDC_PRODUCTION = 415,
        IDC_START = 411,
        IDC_FINISH = 412,
        IDC_DURATION = 407,
        IDC_CONSTRAINT = 329,
        IDC_CONSTRAINT_DATE = 425,
        IDC_MILESTONE = 461,
        IDC_SLACK = 483,
        IDC_TOTAL_SLACK = 482,
        IDC_CREWS = 401,
        IDC_MACHINES = 402,
        IDC_BY_VOLUME = 215,
        IDC_BY_LABOUR = 216,
        IDC_MANUAL = 217,
        IDC_EV_METHOD = 504,
        IDC_PERFORMED_VOLUME = 404,
        IDC_PERCENT = 406,
        IDC_PERFORMED_COST = 408,
        IDC_OUTER_PATH = 491,
        IDC_OUTER_CHOOSE = 229,
        IDC_OUTER_UPDATE = 230,
    };

    CJobLineJobLenPropPage() noexcept;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CJobLineJobLenPropPage() override = default;

private:
    // Dialog initialisation; false when it ended before every control was filled.
    bool FillControls() noexcept;
    void ReplaceDatePlaceholders() noexcept;
    void CollectJobs() noexcept;
    void ShowSingleJob(IPlanJobLine* job) noexcept;
    bool ReadStartCellFormat(IPlanJobLine* job) noexcept;
    void FillLists() noexcept;
    void ApplyFieldStates() noexcept;
    void RefreshConstraintPicker() noexcept;
    bool ShowDates(IPlanJobLine* job) noexcept;
    bool ShowCost() noexcept;
    bool OnCommand(WORD id, WORD code) noexcept;
    void ChooseOuterFile() noexcept;
    void UpdateOuterJob() noexcept;
    kv::ComPtr<IUnknown> OuterJobProvider() noexcept;

    // Value checks of Apply; false (and the message shown) when refused.
    bool TakePerformedVolume() noexcept;
    bool TakePercent() noexcept;
    bool TakePerformedCost() noexcept;
    // Returns nothing; a refusal is reported through `refused`, so the caller has to initialise
    // the flag before the call and test it afterwards.
    void WriteSingleJob(IPlanJobLine* job, bool& refused) noexcept;

    PageContext Context() const noexcept;
    bool IsGroup(IPlanJobLine* job) const noexcept;
    // Unlike the helpers around it, this one is not noexcept, because building the string can
    // throw. A noexcept member that calls it must catch, or the exception ends the process.
    std::u16string Text(int id) const;
    void SetText(int id, std::u16string_view text) noexcept;
    void Enable(int id, bool enabled) noexcept;
    void SetReadOnly(int id, bool readOnly) noexcept;
    SYSTEMTIME PickerDate(int id) const noexcept;

    std::vector<kv::ComPtr<IPlanJobLine>> m_jobs;
    bool m_single = false;
    bool m_group = false;
    bool m_external = false;
    std::u16string m_outerPath;
    Combined m_values;
    double m_volume = 0, m_performedVolume = 0, m_percent = 0, m_performedCost = 0, m_production = 0;
    bool m_constraintChangedLast = false;
    std::u16string m_dateFormat;
};

}  // namespace osgard::pages
