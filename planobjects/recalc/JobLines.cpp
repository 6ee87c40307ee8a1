#include "recalc/JobLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

#include <algorithm>

namespace osgard {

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
    kv::ComPtr<ILine> current(line);
    while (current) {
        kv::ComPtr<IUnknown> host;
        if (FAILED(current->GetHost(host.GetAddressOf())) || !host)
            return false;
        current = host.As<ILine>();
        // The root of the data set is a job line too, but it owns no job.
        kv::ComPtr<IUnknown> above;
        if (!current || FAILED(current->GetHost(above.GetAddressOf())) || !above.As<ILine>())
            return false;
        if (kv::ComPtr<IPlanJobLine> owner = host.As<IPlanJobLine>()) {
            *job = owner.Detach();
            return true;
        }
    }
    return false;
}

kv::ComPtr<ICalendarSettings> JobCalendar(IPlanJobLine* job)
{
    kv::ComPtr<IUnknown> unk;
    if (!job || FAILED(job->GetCalendar(unk.GetAddressOf())) || !unk)
        return {};
    return unk.As<ICalendarSettings>();
}

}  // namespace osgard
