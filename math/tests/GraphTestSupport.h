// Small plans for the graph tests: named jobs and links, and a scripted
// caller that answers placement requests with fixed durations and records
// every request it receives.
#pragma once

#include "idl/QMMathLibrary.h"

#include <kvcom/ptr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mathtest {

// A GUID that reads back as its number: Id(7) = {00000007-0000-...}.
inline GUID Id(uint32_t n)
{
    GUID g{};
    g.Data1 = n;
    return g;
}

inline DGNode Job(uint32_t id, uint32_t parent = 0, JobSide side = JS_EARLY)
{
    DGNode n{};
    n.guidID = Id(id);
    n.guidParentID = Id(parent);
    n.iSide = side;
    return n;
}

inline DGNode Group(uint32_t id, uint32_t parent = 0)
{
    DGNode n = Job(id, parent);
    n.bGroup = 1;
    return n;
}

inline DGLink Link(uint32_t from, uint32_t to, LinkType type = LT_EB, bool delayed = false, uint32_t id = 0)
{
    DGLink l{};
    l.guidID = Id(id);
    l.guidBeginNode = Id(from);
    l.guidEndNode = Id(to);
    l.iType = type;
    l.bDelayed = delayed ? 1 : 0;
    return l;
}

// One request as the caller saw it. Vertices are named by the number of
// their GUID (0 is the root, or a link without an ID).
struct Request {
    uint32_t id;
    LONG isLink;
    int position;
    LONG checkConflict;
    bool operator==(const Request&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Request& r)
{
    return os << "{" << r.id << (r.isLink ? " link" : "") << " at " << r.position
              << (r.checkConflict ? " final" : "") << "}";
}

struct Placement {
    int begin;
    int end;
};

// Answers like a calendar of plain minutes: "begin at p" gives (p, p + d),
// "end at q" gives (q - d, q); the root and groups leave the computed dates.
class ScriptedCaller {
public:
    static int Clamp(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

    std::map<uint32_t, int> durations;  // by GUID number
    std::vector<uint32_t> groups;       // answered (-1, -1)
    // Overrides the answer for one request when it returns true.
    std::function<bool(const Request&, Placement&)> special;

    std::vector<Request> requests;
    // Beside each request, the place of its vertex the graph tells (-2 when
    // it has no IDirectionalGraphAnswers).
    std::vector<int> places;

    Placement Answer(const Request& r) const
    {
        Placement p{};
        if (special && special(r, p))
            return p;
        bool isGroup = r.id == 0 && !r.isLink;
        for (uint32_t g : groups)
            isGroup = isGroup || (g == r.id && !r.isLink);
        if (isGroup)
            return {-1, -1};
        auto it = durations.find(r.id);
        const int d = it == durations.end() ? 0 : it->second;
        // In 64 bits: the library may ask at the far ends of the int range.
        const long long q = r.position;
        if (q >= 0)
            return {r.position, Clamp(q + d)};
        return {Clamp(-q - d), Clamp(-q)};
    }

    // Runs one schedule to its end; the result of the GetRequest that ended it.
    HRESULT Run(IDirectionalGraphWeight* weight, size_t limit = 100000)
    {
        requests.clear();
        places.clear();
        kv::ComPtr<IDirectionalGraphAnswers> answers;
        weight->QueryInterface(IID_IDirectionalGraphAnswers, answers.PutVoid());
        for (;;) {
            GUID id{};
            LONG isLink = -1;
            int position = 0;
            LONG conflict = -1;
            HRESULT hr = weight->GetRequest(&id, &isLink, &position, &conflict);
            if (hr != S_OK)
                return hr;
            Request r{id.Data1, isLink, position, conflict};
            requests.push_back(r);
            int place = -2;
            if (answers && answers->GetRequestPlace(&place) != S_OK)
                return E_FAIL;
            places.push_back(place);
            if (requests.size() > limit)
                return E_ABORT;
            Placement p = Answer(r);
            hr = weight->AnsRequest(p.begin, p.end);
            if (hr != S_OK)
                return hr;
        }
    }
};

}  // namespace mathtest
