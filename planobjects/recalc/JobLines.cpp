#include "recalc/JobLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/serial.h>

#include <algorithm>
#include <new>

namespace osgard {

std::shared_ptr<CGuidNumbering> CGuidNumbering::OfThread()
{
    // Numbers of GUIDs no set holds any more are not kept: a numbering only
    // this thread holds is emptied, and one the sets still hold is left to
    // them once it has grown large, so that a long run does not keep a
    // number for every job it ever saw.
    static thread_local std::shared_ptr<CGuidNumbering> current;
    if (!current) {
        current = std::make_shared<CGuidNumbering>();
    } else if (current.use_count() == 1) {
        current->Clear();
    } else if (current->Size() > (size_t(1) << 21)) {
        current = std::make_shared<CGuidNumbering>();
    }
    return current;
}

void AddUniqueGuid(std::vector<GUID>& list, const GUID& id)
{
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

bool FindOwnerJob(ILine* line, IPlanJobLine** job)
{
    if (!job)
        return false;
    *job = nullptr;
    // The caller holds `line`; each host climbed to is held here. A job line
    // is a line itself (IPlanJobLine extends ILine): a host is asked for the
    // job first, and for ILine only when it is none.
    ILine* current = line;
    kv::ComPtr<IPlanJobLine> owner;
    kv::ComPtr<ILine> hostLine;
    while (current) {
        kv::ComPtr<IUnknown> host;
        if (FAILED(current->GetHost(host.GetAddressOf())) || !host)
            return false;
        owner = host.As<IPlanJobLine>();
        if (owner) {
            current = owner.Get();
        } else {
            hostLine = host.As<ILine>();
            current = hostLine.Get();
            if (!current)
                return false;
        }
        // The root of the data set is a job line too, but it owns no job.
        kv::ComPtr<IUnknown> above;
        if (FAILED(current->GetHost(above.GetAddressOf())) || !above.As<ILine>())
            return false;
        if (owner) {
            *job = owner.Detach();
            return true;
        }
    }
    return false;
}

namespace {

std::vector<CJobCalendarCall*>& OpenCalls() noexcept
{
    static thread_local std::vector<CJobCalendarCall*> calls;
    return calls;
}

HRESULT AskJobCalendar(IPlanJobLine* job, kv::ComPtr<ICalendarSettings>& calendar, bool& data)
{
    kv::ComPtr<IUnknown> unk;
    const HRESULT hr = job->GetCalendar(unk.GetAddressOf());
    data = unk != nullptr;
    calendar = SUCCEEDED(hr) && unk ? unk.As<ICalendarSettings>() : nullptr;
    return hr;
}

}  // namespace

void CJobCalendarCall::Open() noexcept
{
    Close();
    try {
        OpenCalls().push_back(this);
        m_bOpen = true;
    } catch (const std::bad_alloc&) {
        // Not open: every job is asked.
    }
}

void CJobCalendarCall::Close() noexcept
{
    if (!m_bOpen)
        return;
    auto& calls = OpenCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
    m_bOpen = m_bKept = false;
    m_pHost = nullptr;
    m_pLastJob = nullptr;
    m_hr = S_OK;
    m_bData = false;
    m_pCalendar = nullptr;
}

HRESULT GetJobDate(IPlanJobLine* job, JobDateKind which, SYSTEMTIME* date)
{
    static constexpr HRESULT (IPlanJobLine::*kGetters[JD_Count])(SYSTEMTIME*) noexcept = {
        &IPlanJobLine::GetStartDate,     &IPlanJobLine::GetFinishDate,      &IPlanJobLine::GetStartDateEarly,
        &IPlanJobLine::GetStartDateLate, &IPlanJobLine::GetFinishDateEarly, &IPlanJobLine::GetFinishDateLate};
    if (!job || which < 0 || which >= JD_Count)
        return E_INVALIDARG;
    return (job->*kGetters[which])(date);
}

HRESULT JobCalendar(IPlanJobLine* job, kv::ComPtr<ICalendarSettings>& calendar, bool* data)
{
    calendar = nullptr;
    bool said = false;
    if (data)
        *data = false;
    if (!job)
        return E_INVALIDARG;
    auto& calls = OpenCalls();
    // The steps ask for one job's calendar many times in a row (for each of
    // its resource lines, each date they fit): while no tree changed, the
    // job's host is the one it had at the last ask.
    const uint64_t serial = calls.empty() ? 0 : kv::ReadSerial(kv::SharedSerial::LineTrees);
    if (!calls.empty()) {
        const CJobCalendarCall& call = *calls.back();
        if (call.m_bKept && call.m_pLastJob == job && call.m_nLastSerial == serial) {
            calendar = call.m_pCalendar;
            if (data)
                *data = call.m_bData;
            return call.m_hr;
        }
    }
    kv::ComPtr<IUnknown> host;
    if (calls.empty() || FAILED(job->GetHost(host.GetAddressOf())) || !host) {
        const HRESULT hr = AskJobCalendar(job, calendar, said);
        if (data)
            *data = said;
        return hr;
    }
    CJobCalendarCall& call = *calls.back();
    if (!call.m_bKept || host.Get() != call.m_pHost.Get()) {
        call.m_bKept = false;
        call.m_hr = AskJobCalendar(job, call.m_pCalendar, call.m_bData);
        call.m_pHost = std::move(host);
        call.m_bKept = true;
    }
    call.m_pLastJob = job;
    call.m_nLastSerial = serial;
    calendar = call.m_pCalendar;
    if (data)
        *data = call.m_bData;
    return call.m_hr;
}

kv::ComPtr<ICalendarSettings> JobCalendar(IPlanJobLine* job)
{
    kv::ComPtr<ICalendarSettings> calendar;
    JobCalendar(job, calendar);
    return calendar;
}

}  // namespace osgard
