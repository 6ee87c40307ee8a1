/*
 * Builds the plan's jobs and links into a directional graph and asks its checker whether one more
 * link would make the network cyclic. Jobs go in before links and the candidate last, and links
 * that already close a cycle are taken out first, so the final check answers for the candidate
 * alone. The graph is created for each call and nothing is kept between calls.
 */
#include "CycleCheck.h"

#include "ComTools.h"
#include "Edits.h"

#include "idl/QMJobLineLibrary.h"
#include "idl/QMMathLibrary.h"

#include <kvcom/guid.h>
#include <kvcom/module.h>

#include <cstdlib>

namespace korvelt {

namespace {

// Adds a parent before its children, so guidParentID names a node already in the graph; jobs at
// the top carry GUID_NULL.
void AddJobs(IDirectionalGraphForm* graph, ILine* parent, const GUID& parentID)
{
    for (const auto& job : SubLines(parent, GUID_JobLineType, true)) {
        DGNode node{};
        node.guidID = LineID(job.Get());
        node.guidParentID = parentID;
        node.bGroup = PlanSession::IsGroup(job.Get()) ? 1 : 0;
        node.iSide = JS_EARLY;
        graph->AddNode(&node);
        if (node.bGroup)
            AddJobs(graph, job.Get(), node.guidID);
    }
}

// Answers an all-zero id when the cell is absent or holds no GUID.
GUID GuidCell(ILine* line, std::u16string_view cell)
{
    GUID id{};
    kv::ComPtr<IGuidData> data;
    if (auto cellData = CellData(line, cell); cellData && SUCCEEDED(cellData.As(&data)) && data)
        data->GetGUID(&id);
    return id;
}

DGLink LinkOf(ILine* link)
{
    DGLink l{};
    l.guidID = LineID(link);
    l.guidBeginNode = GuidCell(link, u"StartJobID");
    l.guidEndNode = GuidCell(link, u"FinishJobID");
    l.iType = LinkType(CellInt(link, u"Type"));
    // A link with a lag of its own is a vertex of the network.
    l.bDelayed = std::atoi(CellText(link, u"Delay").c_str()) != 0 ? 1 : 0;
    return l;
}

}  // namespace

bool LinkClosesCycle(const PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays)
{
    kv::ComPtr<IDirectionalGraphForm> graph;
    if (FAILED(CoCreateInstance(CLSID_QMDirectionalGraphMath, nullptr, CLSCTX_ALL, IID_IDirectionalGraphForm,
                                graph.PutVoid())) ||
        !graph)
        return false;
    kv::ComPtr<IDirectionalGraphCheck> check;
    if (FAILED(graph.As(&check)) || !check)
        return false;
    AddJobs(graph.Get(), plan.Jobs(), GUID_NULL);
    std::vector<DGLink> links;
    for (const auto& line : plan.LinkLines())
        links.push_back(LinkOf(line.Get()));
    for (auto& l : links)
        graph->AddLink(&l);
    if (check->CheckCorrectness() == S_FALSE) {
        // The plan holds links that close cycles already: each is left out
        // where it closes one, and the rest is the network.
        graph->RemoveAll();
        AddJobs(graph.Get(), plan.Jobs(), GUID_NULL);
        // Order decides which link goes: of A-B, B-C and C-A, added in that turn, only C-A is
        // dropped.
        for (auto& l : links)
            if (graph->AddLink(&l) == S_OK && check->CheckCorrectness() == S_FALSE)
                graph->DelLink(&l);
    }
    DGLink candidate{};
    CoCreateGuid(&candidate.guidID);
    candidate.guidBeginNode = LineID(from);
    candidate.guidEndNode = LineID(to);
    candidate.iType = LinkType(static_cast<int>(kind));
    candidate.bDelayed = lagDays != 0 ? 1 : 0;
    // A candidate that AddLink does not take with S_OK counts as closing no cycle.
    return graph->AddLink(&candidate) == S_OK && check->CheckCorrectness() == S_FALSE;
}

}  // namespace korvelt
