/*
 * Sums how much of a resource the plan's jobs use. The resource line stores pairs of objects, each
 * carrying a GUID: the first finds a job under the engine's jobs root, the second a sub-line of
 * that job. A sub-line whose price and texts equal the resource's adds its distribution's total. A
 * pair that fails at any step is passed over, so the sum covers what could be resolved and gives
 * no sign of the rest.
 */
#include "recalc/ResourceJobs.h"

#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

namespace osgard {

namespace {

struct ResourceKey {
    double price = 0;
    kv::Bstr name, code, unit;
};

bool GuidOf(IUnknown* data, GUID* out)
{
    // A null `data` answers false, so a pair lacking either object is skipped by the sum.
    kv::ComPtr<IGuidData> g;
    return data && data->QueryInterface(IGuidData::iid, g.PutVoid()) == S_OK && g && SUCCEEDED(g->GetGUID(out));
}

bool SameText(BSTR a, ILine* line, const char16_t* cell)
{
    kv::Bstr b;
    GetCellString(line, cell, &b);
    // Flags of 0 keep the comparison case-sensitive, and a null BSTR equals an empty one.
    return VarBstrCmp(a, b.Get(), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

}  // namespace

bool GetResourceJobsGuid(ILine* resourceLine, IJobLinkPairs** out)
{
    // Cleared before any check, so every failure leaves the caller a null pointer.
    if (out)
        *out = nullptr;
    if (!resourceLine)
        return false;
    kv::ComPtr<_IData> data;
    if (FAILED(GetCellData(resourceLine, u"JobsGUID", data.GetAddressOf())) || !data)
        return false;
    kv::ComPtr<IJobLinkPairs> pairs;
    if (data->QueryInterface(IJobLinkPairs::iid, pairs.PutVoid()) != S_OK || !pairs)
        return false;
    // With a null `out` the call is a plain test, and the reference is released on return.
    if (out)
        *out = pairs.Detach();
    return true;
}

double SumResourceQuantity(ILine* resourceLine, CPlanRecalcEngine* engine)
{
    if (!resourceLine || !engine)
        return 0;
    ResourceKey key;
    GetCellDouble(resourceLine, u"Price", &key.price);
    GetCellString(resourceLine, u"Name", &key.name);
    GetCellString(resourceLine, u"Unit", &key.unit);
    GetCellString(resourceLine, u"Code", &key.code);

    kv::ComPtr<IJobLinkPairs> pairs;
    if (!GetResourceJobsGuid(resourceLine, pairs.GetAddressOf()))
        return 0;
    ILine* jobs = engine->Root(RT_JOBS).Get();
    int count = 0;
    if (!jobs || FAILED(pairs->GetCount(&count)))
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        kv::ComPtr<IUnknown> jobData, subData;
        GUID jobID{}, subID{};
        if (FAILED(pairs->GetPair(i, jobData.GetAddressOf(), subData.GetAddressOf())) ||
            !GuidOf(jobData.Get(), &jobID) || !GuidOf(subData.Get(), &subID))
            continue;
        kv::ComPtr<ILine> job, sub;
        if (FAILED(jobs->GetSubLine(jobID, job.GetAddressOf())) || !job ||
            FAILED(job->GetSubLine(subID, sub.GetAddressOf())) || !sub)
            continue;
        double price = 0;
        GetCellDouble(sub, u"Price", &price);
        // The price must match exactly: a resource at another price is another resource.
        if (price != key.price || !SameText(key.name, sub, u"Name") || !SameText(key.code, sub, u"Code") ||
            !SameText(key.unit, sub, u"Unit"))
            continue;
        kv::ComPtr<_IData> data;
        kv::ComPtr<IQuantityDistribution> distribution;
        if (FAILED(GetCellData(sub, u"QuantityDistribution", data.GetAddressOf())) || !data ||
            data->QueryInterface(IQuantityDistribution::iid, distribution.PutVoid()) != S_OK || !distribution)
            continue;
        // The form must be set before GetTotal is asked. With matching sub-lines totalling 10 and
        // 5 and a third at another price, the sum is 15.
        distribution->SetForm(engine->Form());
        double total = 0;
        if (SUCCEEDED(distribution->GetTotal(sub, &total)))
            sum += total;
    }
    return sum;
}

}  // namespace osgard
