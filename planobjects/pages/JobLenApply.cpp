// The job duration page: the checks and writes of Apply.
#include "JobLenPropPage.h"

#include "common/NumberText.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

namespace osgard::pages {

// Checks the typed figures and writes the page to the chosen jobs. ApplyChanges first gives the
// shared settings to the leaf jobs, then either hands a single job to WriteSingleJob or writes
// just the percentage to several. The Take methods read one control and test it against its limit;
// they store the figure in a member, or report the refusal, put zero in the control and return
// false. A refusal does not stop the remaining writes: a flag carries it to the end, where it
// keeps the page dirty and makes Apply fail.
bool CJobLineJobLenPropPage::TakePerformedVolume() noexcept
{
    const double volume = ReadTypedNumber(Text(IDC_VOLUME), 0);
    const double performed = ReadTypedNumber(Text(IDC_PERFORMED_VOLUME), 0);
    if (CheckPerformedVolume(performed, volume) == Check::Refused) {
        MessageBoxW(m_hWnd, u"Объем выполненных работ не может превышать запланированный объем.", u"Ошибка",
                    MB_ICONERROR);
        SetText(IDC_PERFORMED_VOLUME, u"0");
        return false;
    }
    m_performedVolume = performed;
    return true;
}

// On refusal m_percent is zeroed along with the field, so the member and the text agree. Only
// after true may the caller write m_percent to a job.
bool CJobLineJobLenPropPage::TakePercent() noexcept
{
    std::string narrow = kv::ToUtf8(Text(IDC_PERCENT));
    const double percent = common::LocaleTextToDoubleA(narrow, 0);
    if (CheckPercent(percent) == Check::Refused) {
        MessageBoxW(m_hWnd, u"Значение процента завершения более 100 не допускается.", u"Korvelt", MB_ICONERROR);
        m_percent = 0;
        SetText(IDC_PERCENT, u"0");
        return false;
    }
    m_percent = percent;
    return true;
}

// Collects the planned costs of the chosen leaf jobs and lets CheckPerformedCost judge the typed
// figure against them. Groups are left out, and a job whose GetCost fails without giving a value
// counts as 0.
bool CJobLineJobLenPropPage::TakePerformedCost() noexcept
{
    const double performed = ReadTypedNumber(Text(IDC_PERFORMED_COST), 0);
    std::vector<double> costs;
    try {
        for (const auto& object : m_objects) {
            kv::ComPtr<IPlanJobLine> job;
            if (!object || FAILED(object->QueryInterface(IPlanJobLine::iid, job.PutVoid())) || !job ||
                IsGroup(job.Get()))
                continue;
            double cost = 0;
            job->GetCost(&cost);
            costs.push_back(cost);
        }
    } catch (...) {
    }
    if (CheckPerformedCost(performed, costs) == Check::Refused) {
        MessageBoxW(m_hWnd, u"Стоимость выполненных работ не может превышать запланированную стоимость.", u"Korvelt",
                    MB_ICONERROR);
        m_performedCost = 0;
        SetText(IDC_PERFORMED_COST, u"0,0");
        return false;
    }
    m_performedCost = performed;
    return true;
}

// A group takes only its name and code; everything after the m_group test is for leaves. `refused`
// is set here but never cleared, so the caller has to start it as false.
void CJobLineJobLenPropPage::WriteSingleJob(IPlanJobLine* job, bool& refused) noexcept
{
    job->SetName(kv::Bstr(Text(IDC_NAME)));
    job->SetCode(kv::Bstr(Text(IDC_CODE)));
    if (m_group)
        return;
    job->SetDuration(kv::Bstr(Text(IDC_DURATION)));
    const double volume = ReadTypedNumber(Text(IDC_VOLUME), -1);
    // A negative result keeps the volume held before: with 12 in m_volume, -1 writes 12 again,
    // while 15 replaces it. Production below works the same way.
    if (volume >= 0)
        m_volume = volume;
    job->SetVolume(m_volume);
    if (m_values.durationMethod == int(DurationMethod::Volume)) {
        const double production = ReadTypedNumber(Text(IDC_PRODUCTION), -1);
        if (production >= 0)
            m_production = production;
        job->SetProduction(m_production);
    }
    job->SetUnit(kv::Bstr(Text(IDC_UNIT)));
    // A refused figure is not written: the job keeps the value it held.
    switch (EarnedValueMethod(m_values.earnedValueMethod)) {
    case EarnedValueMethod::Volume:
        if (!TakePerformedVolume())
            refused = true;
        else if (m_performedVolume >= 0)
            job->SetPerformedVolume(m_performedVolume);
        break;
    case EarnedValueMethod::Percent:
        if (!TakePercent())
            refused = true;
        else if (m_percent >= 0)
            job->SetCompletionPer(m_percent);
        break;
    case EarnedValueMethod::Cost:
        if (!TakePerformedCost())
            refused = true;
        else if (m_performedCost >= 0)
            job->SetPerformedCost(m_performedCost);
        break;
    default:
        // With none of the three methods chosen, the earned figures are cleared, except on an
        // external job, which keeps its own.
        if (!m_external) {
            job->SetPerformedVolume(0);
            job->SetCompletionPer(0);
            job->SetPerformedCost(0);
        }
        break;
    }
    if (WritesStartDate(m_values.side))
        job->SetStartDate(PickerDate(IDC_START));
    // Either picker can supply the constraint date; m_constraintChangedLast records which of the
    // two the user touched last.
    switch (ConstraintDateToWrite(Context(), m_values.side, m_constraintChangedLast)) {
    case ConstraintDateSource::ConstraintPicker:
        job->SetConstraintDate(PickerDate(IDC_CONSTRAINT_DATE));
        break;
    case ConstraintDateSource::StartPicker:
        job->SetConstraintDate(PickerDate(IDC_START));
        break;
    case ConstraintDateSource::None:
        break;
    }
}

HRESULT CJobLineJobLenPropPage::ApplyChanges() noexcept
{
    if (!m_hWnd)
        return S_OK;
    if (m_external && !m_objects.empty() && m_objects.front()) {
        kv::ComPtr<IPlanJobLine> first;
        if (SUCCEEDED(m_objects.front()->QueryInterface(IPlanJobLine::iid, first.PutVoid())) && first)
            first->SetOuterJobFilePath(kv::Bstr(m_outerPath));
    }
    int count = 0;
    // If no valid count can be read, m_values keeps the combined count. When that is negative, the
    // loop below leaves each job's own number alone.
    if (ReadTypedCount(Text(IDC_CREWS), count) && count >= 0)
        m_values.crews = count;
    if (ReadTypedCount(Text(IDC_MACHINES), count) && count >= 0)
        m_values.machines = count;

    for (const auto& object : m_objects) {
        kv::ComPtr<IPlanJobLine> job;
        if (!object || FAILED(object->QueryInterface(IPlanJobLine::iid, job.PutVoid())) || !job)
            break;
        if (IsGroup(job.Get()))
            continue;
        // Negative settings, and the kMixed and kNoLeaf sides, stand for no common value. Skipping
        // them keeps jobs with differing settings from being levelled by an Apply that never
        // touched them.
        if (m_values.durationMethod >= 0)
            job->SetDurationCalcType(m_values.durationMethod);
        if (m_values.crews >= 0)
            job->SetBrigadesQuantity(m_values.crews);
        if (m_values.machines >= 0)
            job->SetMachinesQuantity(m_values.machines);
        if (m_values.side != kMixed && m_values.side != kNoLeaf)
            job->SetSide(JobSide(m_values.side));
        if (m_values.earnedValueMethod >= 0)
            job->SetVolumeCalcType(m_values.earnedValueMethod);
    }

    bool refused = false;
    if (m_single && !m_jobs.empty()) {
        WriteSingleJob(m_jobs.front().Get(), refused);
    } else if (m_values.earnedValueMethod == int(EarnedValueMethod::Percent)) {
        // The check runs once before the loop, so a refused percentage gives one message and
        // reaches no job.
        if (!TakePercent()) {
            refused = true;
        } else {
            for (const auto& object : m_objects) {
                kv::ComPtr<IPlanJobLine> job;
                if (!object || FAILED(object->QueryInterface(IPlanJobLine::iid, job.PutVoid())) || !job ||
                    IsGroup(job.Get()))
                    continue;
                if (m_percent >= 0)
                    job->SetCompletionPer(m_percent);
            }
        }
    }
    // FillControls sets m_single only when m_jobs holds exactly one job, which makes front() valid
    // here.
    if (m_single && !m_group && !m_external)
        m_jobs.front()->SetMileStone(IsDlgButtonChecked(m_hWnd, IDC_MILESTONE) == BST_CHECKED ? 1 : 0);

    // A refused figure keeps the page dirty, so that the frame stays on it.
    if (refused) {
        SetDirty(true);
        return E_INVALIDARG;
    }
    ReportApplied();
    return S_OK;
}

}  // namespace osgard::pages
