// What the parts of the job processor share: the faces of the engine it is
// attached to, the job a step works on, the working-day tables of the
// calendar walks and the event service. CJobLineProc owns one and hands it to
// each part by reference.
#pragma once

#include "workingdays/WorkingDayTable.h"
#include "recalc/EngineFaces.h"
#include "recalc/JobLines.h"

#include "common/FlatMap.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>

struct ILine;
struct IPlanJobLine;

namespace osgard::jobproc {

struct SJobContext {
    // The faces of the engine the processor is attached to.
    SRecalcFaces faces;
    // The job a step works on.
    kv::ComPtr<IPlanJobLine> job;
    workingdays::CWorkingDayTables workingDays;
    kv::ComPtr<IEventService> events;
    // The job lines found during the finish step, which inserts, removes and
    // moves no line: each job is looked up once by all its passes.
    struct SFinishLines {
        common::FlatMap<GUID, kv::ComPtr<ILine>, GuidHash> lines;
        bool active = false;
        bool keepNew = true;  // lines found and not known yet are kept
    };
    mutable SFinishLines finishLines;

    void ReleaseJob() { job = nullptr; }
    // The line of "РаботыРесурсы" with the ID; null when there is none.
    // `kept`, when given, is a line the caller holds for the ID: it is
    // confirmed rather than looked up.
    kv::ComPtr<ILine> JobsRootLine(const GUID& id, ILine* kept = nullptr) const;
    // The line has jobs below it (it is a group).
    bool HasSubJobs(ILine* line) const;
    // The base-plan line the job's "BaseLineID" names; null without one.
    kv::ComPtr<ILine> BasePlanLine(IPlanJobLine* job) const;
};

}  // namespace osgard::jobproc
