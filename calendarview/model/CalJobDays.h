// The index of the calendar days covered by jobs: built from the job lines of
// the first master of a data form (its data set "РаботыРесурсы"), asked once
// per drawn day. It reflects the lines as they were at the last Rebuild.
#pragma once

#include "common/PlanDate.h"
#include "idl/Host.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ILine;

namespace orvane {

class CCalJobDays {
public:
    explicit CCalJobDays(IForm* form) noexcept : m_form(form) {}

    // Fills the index anew; a form without job lines leaves it empty.
    void Rebuild() noexcept;

    // E_INVALIDARG for a null out, E_FAIL without a form; else out = 1 when
    // a job covers the day, 0 when none does.
    HRESULT IsCovered(int year, int month, int day, int* out) const noexcept;

    // The job lines of the form: every sub-line, at any depth, of the data
    // set's own type. The caller releases the elements and frees the array.
    bool CollectJobLines(CAUNK* out) const noexcept;

    // Appends "Number. Name" of every job that covers the day (and that
    // `keep` accepts, when given), in the order of the data set. E_FAIL when
    // the job lines cannot be read.
    HRESULT GetDayJobs(std::vector<std::string>* out, int year, int month, int day,
                       const std::function<bool(ILine*)>& keep = {}) const noexcept;

    // The key of a calendar day: day of the year in the high 16 bits, year
    // in the low 16 bits.
    static uint32_t DayKey(const common::SPlanDate& day) noexcept;
    // The day as asked: month held to 1..12, day to the month, year to >= 1.
    static common::SPlanDate AskedDay(int year, int month, int day) noexcept;

    size_t CoveredDayCount() const noexcept { return m_days.size(); }

private:
    kv::ComPtr<IForm> m_form;
    std::map<uint32_t, int> m_days;
};

}  // namespace orvane
