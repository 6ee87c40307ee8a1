#include "osgard/PlanMasterRecalcModule.h"

#include "workingdays/CalendarDayScope.h"
#include "osgard/LineProcessorSet.h"
#include "recalc/CellNameScope.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/batch.h>
#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cstdio>

namespace osgard {

namespace {

struct CallFailure {
    const char16_t* text;
};

class CPlanMasterRecalcModule
    : public kv::ComImpl<CPlanMasterRecalcModule, _IRecalcModule, IRecalcModule, ISupportErrorInfo> {
public:
    CPlanMasterRecalcModule() { m_Engine.SetProcessors(m_LineProcessors.List()); }

    HRESULT SetSite(IUnknown* site, DWORD cookie) noexcept override
    {
        m_Engine.SetSite(site, cookie);
        return S_OK;
    }

    HRESULT Recalc() noexcept override
    {
        int r = 0;
        try {
            r = Step();
        } catch (const CallFailure& f) {
            return Fail(f.text);
        } catch (...) {
            return Fail(kErrUnknown);
        }
        return r;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override
    {
        return riid == _IRecalcModule::iid ? S_OK : S_FALSE;
    }

    static std::span<const kv::DispMember> DispTable()
    {
        static const kv::DispMember table[] = {
            kv::DispMethod<CPlanMasterRecalcModule, &CPlanMasterRecalcModule::Recalc>(DISPID_RECALCMODULE_RECALC,
                                                                                      u"Recalc"),
        };
        return table;
    }

    CPlanRecalcEngine& Engine() { return m_Engine; }

protected:
    ~CPlanMasterRecalcModule() override = default;

private:
    HRESULT Fail(const char16_t* text)
    {
        // The items of the call may not all have been seen.
        m_Engine.DropGraph();
        ForgetScheduleNotes(m_ScheduleContext);
        m_Engine.EndRecalc();
        return kv::SetError(DISP_E_EXCEPTION, GUID_NULL, text, kProgID_PlanMasterRecalcModule);
    }

    int Step()
    {
        // The calendars stay as they are for the step: their days are read once.
        workingdays::CCalendarDayScope calendarDays;
        // The cells' data objects a step makes ask for each class's object once.
        kv::ClassObjectBatch classObjects;
        // So are the cells of each line type.
        CCellNameScope cellNames;
        if (FAILED(m_Engine.BeginRecalc())) {
            m_bIdle = 0;
            // A module that could not start keeps nothing running: the next
            // call that starts properly schedules again.
            m_bStartFailed = true;
            throw CallFailure{kErrInit};
        }
        if (m_bStartFailed) {
            m_bStartFailed = false;
            m_bIdle = 1;
        }
        kv::ComPtr<IMaster> master;
        master.Attach(m_Engine.GetMaster());
        kv::ComPtr<_IMaster> dispMaster;
        if (!master || master->QueryInterface(_IMaster::iid, dispMaster.PutVoid()) != S_OK || !dispMaster)
            throw CallFailure{kErrNoMaster};
        kv::ComPtr<IDispatch> contextDisp;
        kv::ComPtr<IChangeContext> context;
        if (FAILED(dispMaster->get_ChangeContext(contextDisp.GetAddressOf())) || !contextDisp ||
            contextDisp->QueryInterface(IChangeContext::iid, context.PutVoid()) != S_OK || !context)
            throw CallFailure{kErrNoContext};

        context->Reset();
        int stamp = 0;
        context->GetStamp(&stamp);
        if (m_Engine.DocumentChanged()) {
            m_Engine.SetDocumentChanged(0);
        } else if (stamp != m_nLastStamp) {
            m_Engine.SetDocumentChanged(1);
            m_nLastStamp = stamp;
        }

        int r = 0;
        bool done = false;
        int n = 0;
        for (;;) {
            kv::ComPtr<IEventItem> item;
            if (context->Next(item.GetAddressOf()) != S_OK || !item)
                break;
            // Each item's kind and code are read once, for every step below.
            int kind = 0, code = 0;
            item->GetKind(&kind);
            item->GetCode(&code);
            m_Engine.NoteGraphChange(item, kind, code);
            NoteScheduleChange(m_ScheduleContext, m_Engine, item.Get(), kind, code);
            ++n;
            if (code == EC_NO_RECALC)
                continue;
            if (kind == EK_COMMAND) {
                if (code == EC_RECALC_SCHEDULE && n == 1) {
                    m_bIdle = 0;
                    // The changes that came after the request are made already
                    // and the schedule reads them: noted before it runs.
                    NoteLaterChanges(context.Get());
                    m_ScheduleContext.lines = m_Engine.KeptGraph();
                    const HRESULT scheduled = RunNetworkSchedule(&m_Engine, m_ScheduleContext);
                    // The graph serves the next schedule unless its load or
                    // schedule failed or its check took a link out.
                    if (scheduled != S_OK || !m_Engine.GraphKept())
                        m_Engine.DropGraph();
                    m_ScheduleContext.lines = nullptr;
                    if (!PostRecalcEvent(EC_RECALC_ALL))
                        m_bIdle = 1;
                    break;
                }
                if (code == EC_RECALC_ALL) {
                    // Asked for alone (as after opening a plan), the finishing steps need no schedule first.
                    m_bIdle = 0;
                    m_Engine.RecalcAllProcessors();
                    m_Engine.FinishProcessors();
                    m_Engine.ResetAfterFullCalc();
                    if (!PostRecalcEvent(EC_RECALC_DONE))
                        m_bIdle = 1, done = true;
                    break;
                }
                if (code == EC_RECALC_DONE) {
                    m_bIdle = 1;
                    done = true;
                    break;
                }
                if (code == EC_UPGRADE_DOCUMENT) {
                    int p1 = -1, p2 = -1;
                    item->GetParam1(&p1);
                    item->GetParam2(&p2);
                    if (p1 == 0 && p2 == 3)
                        m_Engine.UpgradeResourceLines();
                } else if (code == EC_OLDDOC_FULLCALC_BEGIN || code == EC_OLDDOC_FULLCALC_END) {
                    const bool begin = code == EC_OLDDOC_FULLCALC_BEGIN;
                    m_Engine.ConvertDurationCalcTypes(begin);
                    char text[64];
                    std::snprintf(text, sizeof text, "OldDoc %s FullCalc", begin ? "Begin" : "End");
                    kv::Trace("General", kv::FromUtf8(text));
                }
            }
            const ChangeOutcome outcome = m_bIdle ? m_Engine.ClassifyChange(item, kind, code)
                                                  : m_Engine.ClassifyGatedChange(item, kind, code);
            if (outcome == ChangeOutcome::Process)
                m_Engine.RunProcessors();
            r = RecalcResultOf(outcome);
        }
        // The items a command left unread may still change the graph.
        for (kv::ComPtr<IEventItem> rest; context->Next(rest.ReleaseAndGetAddressOf()) == S_OK && rest;)
            NoteChange(rest.Get());
        if (m_bIdle && !done)
            PostRecalcEvent(EC_RECALC_SCHEDULE);
        m_Engine.EndRecalc();
        return r;
    }

    // An item of a step not read by the step's own loop, noted for the kept
    // graph (unless it was noted so already) and for the schedule.
    void NoteChange(IEventItem* item, bool graph = true)
    {
        int kind = 0, code = 0;
        item->GetKind(&kind);
        item->GetCode(&code);
        if (graph)
            m_Engine.NoteGraphChange(item, kind, code);
        NoteScheduleChange(m_ScheduleContext, m_Engine, item, kind, code);
    }

    // The items after the first one of the step noted for the schedule, the
    // context left where it was, after the first.
    void NoteLaterChanges(IChangeContext* context)
    {
        int count = 0;
        if (FAILED(context->GetCount(&count))) {
            ForgetScheduleNotes(m_ScheduleContext);
            return;
        }
        if (count <= 1)
            return;
        for (kv::ComPtr<IEventItem> later; context->Next(later.ReleaseAndGetAddressOf()) == S_OK && later;)
            NoteChange(later.Get(), false);
        kv::ComPtr<IEventItem> first;
        if (FAILED(context->Reset()) || context->Next(first.GetAddressOf()) != S_OK) {
            ForgetScheduleNotes(m_ScheduleContext);
        }
    }

    // Answers whether the item was posted.
    bool PostRecalcEvent(int code)
    {
        kv::ComPtr<IEventService> service;
        if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid,
                                    service.PutVoid())) ||
            !service)
            return false;
        kv::ComPtr<IEventItem> item;
        if (FAILED(service->CreateItem(item.GetAddressOf())) || !item)
            return false;
        item->SetKind(EK_COMMAND);
        item->SetCode(code);
        item->SetFormID(m_Engine.FormId());
        return SUCCEEDED(service->PostEvent(item));
    }

    int m_bIdle = 1;
    // The processors outlive the engine that drives them.
    CLineProcessorSet m_LineProcessors;
    CPlanRecalcEngine m_Engine;
    SScheduleContext m_ScheduleContext;
    int m_nLastStamp = 0;
    bool m_bStartFailed = false;
};

}  // namespace

HRESULT CreatePlanMasterRecalcModule(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<CPlanMasterRecalcModule>(riid, ppv);
}

HRESULT GetPlanMasterRecalcModuleClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CPlanMasterRecalcModule>(riid, ppv);
}

}  // namespace osgard
