// The job processor's float: the total and free float of a job in working
// days over the plan's link lists, counted at the finish step for the jobs
// marked since the last one.
#pragma once

#include "processors/job/JobContext.h"
#include "processors/job/JobLinkLists.h"

#include "common/FlatMap.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <vector>

namespace osgard::jobproc {

class CJobFloat {
public:
    explicit CJobFloat(SJobContext& context) : m_Ctx(context) {}
    CJobFloat(const CJobFloat&) = delete;
    CJobFloat& operator=(const CJobFloat&) = delete;

    // Counts and writes both floats of the current job, reading the links
    // and the calendar anew.
    HRESULT UpdateJobFloat();
    // Marks the job for the float at the finish step; with `predecessors`
    // the jobs whose links end at it too (their free float reads its dates).
    void MarkFloat(const GUID& job, bool predecessors);
    // Counts the float of every marked job; empties the marks.
    void UpdateMarkedFloat();
    // The links of the plan as lists per job, read once and kept up to date
    // from the changes of the link lines.
    const CJobLinkLists& JobLinks();
    // Reacts to a changed link line: its start job's float is counted again
    // and the link lists follow the change.
    void MarkLinkFloat();
    // Another plan's links: the lists are read anew.
    void Forget();

private:
    // The jobs of one pass over the marked floats: each looked up once, as a
    // marked job or as a successor, with the start and finish the free float
    // reads (the pass writes neither).
    struct SFloatPass {
        struct SJob {
            kv::ComPtr<IPlanJobLine> job;  // null when the ID names no job
            common::SPlanDate start{};
            common::SPlanDate finish{};
            bool datesSet = false;  // both dates are set
        };
        std::vector<SJob> jobs;
        // Into jobs: by the job's slot in the link lists (the position + 1,
        // 0 for none yet), and by ID for the jobs no link names.
        std::vector<uint32_t> bySlot;
        common::FlatMap<GUID, size_t, GuidHash> index;
        bool active = false;
    };
    // The pass's entry of the job, looked up on first use; `slot` is the
    // job's slot in the link lists (CJobLinkLists::JobSlot), `kept` the
    // finish step's kept line of the job when it was found already.
    const SFloatPass::SJob& FloatPassJob(const GUID& id, uint32_t slot, const kv::ComPtr<ILine>* kept = nullptr);
    // UpdateJobFloat with the lists and day tables of this recalculation;
    // within the finish step's pass `entry` is the job's entry there, `id`
    // the job's ID and `slot` its slot in the link lists.
    HRESULT CountJobFloat(const SFloatPass::SJob* entry = nullptr, const GUID* id = nullptr,
                          uint32_t slot = CJobLinkLists::kNoSlot);
    // The text of a float: past the process's shared table the texts of a
    // large plan's floats (years of days) are made once per count and kept.
    BSTR FloatText(int days, kv::Bstr& scratch);

    SJobContext& m_Ctx;
    // Jobs whose float is counted at the finish step.
    COrderedGuidSet m_FloatJobs;
    // By slot of the link lists of generation m_nInSetGeneration: 1 for a
    // job known to stand in m_FloatJobs (its predecessors' marks look there
    // before the set); a 0 tells nothing.
    std::vector<uint8_t> m_InSet;
    unsigned long long m_nInSetGeneration = 0;
    SFloatPass m_FloatPass;
    // The last job MarkFloat marked with its predecessors, while they stand
    // in m_FloatJobs and the link lists are the ones read then.
    GUID m_LastFloatMarked{};
    bool m_bLastFloatMarked = false;
    // The last job marked alone, while it stands in m_FloatJobs.
    GUID m_LastMarkedAlone{};
    bool m_bLastMarkedAlone = false;
    CJobLinkLists m_JobLinks;
    // FloatText's kept texts, by count; empty where none was asked for yet.
    std::vector<kv::Bstr> m_DayTexts;
};

}  // namespace osgard::jobproc
