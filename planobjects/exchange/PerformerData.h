// The source data of the performer work orders of one data form: its leaf
// jobs with their performers, the chosen period and the user's ticks, and
// each performer's tasks for the period computed over the jobs' calendars.
// The creation and the loading dialog each work on their own copy.
#pragma once

#include "exchange/PlanMinutes.h"
#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace osgard {

// The tree items of the creation dialog that are no performers (wide texts).
inline constexpr const char16_t* kAllPerformersItem = u"Задачи по исполнителям";
inline constexpr const char16_t* kWithoutPerformerItem = u"Задачи без исполнителя";

// Day types of a job calendar that have no working time.
enum PerformerDayType : int { PDT_DAY_OFF = 2, PDT_HOLIDAY = 3 };

// One job of a work order: job number, running number, name, unit and the
// volume planned for the period (ANSI texts, in this order).
using WorkOrderTask = std::vector<std::string>;

// What a job calendar says of one day: its type and its shifts in order.
struct SWorkDay {
    int dayType = 0;
    std::vector<SHIFT> shifts;
};
// Fills the day (the day's midnight is given); false leaves the day without
// working time.
using WorkDaySource = std::function<bool(PlanMinutes day, SWorkDay& out)>;

struct SWorkingMinutes {
    int64_t total = 0;     // over the job's days
    int64_t inPeriod = 0;  // over its days within the period
};

// The working minutes of a job from `start` to `finish`: every shift of the
// first day counts, a shift beginning at or after the finish counts only the
// minutes carried over from the night before, and the part of a shift after
// midnight goes to the first counted shift of the next working day.
SWorkingMinutes CountWorkingMinutes(const WorkDaySource& days, PlanMinutes start, PlanMinutes finish,
                                    PlanMinutes periodStart, PlanMinutes periodFinish);
// The volume's share for the period: volume × inPeriod ÷ total, the whole
// volume when any of the three is not above DBL_EPSILON.
double PeriodVolume(double volume, const SWorkingMinutes& minutes) noexcept;
// printf's "%.6g" in the classic locale with at least three exponent
// digits: 12.5, 0.333333, 2, 1.23457e+006.
std::string VolumeText(double volume);

struct SWorkOrderRow;

class PerformerData {
public:
    PerformerData() = default;
    // Builds the data from the form's first master; a failing step ends the
    // building silently with what has been built.
    explicit PerformerData(IForm* form) noexcept;

    PlanMinutes GetPeriodStart() const noexcept { return periodStart; }
    PlanMinutes GetPeriodFinish() const noexcept { return periodFinish; }

    // Appends a leaf job with its performer text (ANSI).
    void AddJob(kv::ComPtr<IPlanJobLine> job, const std::string& performer);
    // The project's dates become the project and the chosen period; the
    // performers on offer are the distinct non-empty performer texts.
    void SetProjectDates(PlanMinutes start, PlanMinutes finish);

    bool IsChecked(const std::string& item) const;
    void SetChecked(const std::string& item, bool ticked);

    // The empty name gives every job, kWithoutPerformerItem those without a
    // performer, any other name those with exactly that performer.
    std::vector<kv::ComPtr<IPlanJobLine>> JobsOfPerformer(const std::string& name) const;
    // The performer's jobs that meet the period, running numbers from 1.
    std::vector<WorkOrderTask> GetTasks(const std::string& name) const;
    // The writer's steps at most: two per work order and one per job of its
    // performer.
    int CountProgressSteps() const;
    // Writes the performed volumes of the rows into the jobs they match (by
    // performer, number, name and unit): added to what the job has, or
    // replacing it. Every matched row's volume is read first; when one is no
    // number nothing is written and `failure` names its workbook and row.
    bool ApplyPerformedVolumes(const std::vector<SWorkOrderRow>& rows, bool replace,
                               std::u16string& failure) const;

    kv::ComPtr<IForm> form;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::multimap<std::string, size_t> jobsByPerformer;
    std::string orderNumber;
    std::vector<std::string> performers;
    std::vector<std::string> selected;
    bool allPerformers = false;
    bool withoutPerformer = false;
    PlanMinutes projectStart = 0, projectFinish = 0;
    PlanMinutes periodStart = 0, periodFinish = 0;
};

// The ANSI texts of the two tree items.
std::string AllPerformersItem();
std::string WithoutPerformerItem();

}  // namespace osgard
