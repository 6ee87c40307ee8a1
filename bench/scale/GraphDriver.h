// CGraphDriver: the graph library filled with a generated network as the
// recalculation fills it (nodes, then links; a link with a lag is delayed),
// and a caller that answers its placement requests from the durations and
// lags. Vertex GUIDs carry the node or link number in Data1 so that the
// caller finds the duration by index; the other bytes vary as real ones do.
#pragma once

#include "DemoPlan.h"

#include "idl/QMMathLibrary.h"

#include <vector>

namespace math {
class CDirectionalGraphMath;
}

namespace scalebench {

class CGraphDriver {
public:
    explicit CGraphDriver(const korvelt::GeneratedNetwork& net);
    ~CGraphDriver();
    CGraphDriver(const CGraphDriver&) = delete;
    CGraphDriver& operator=(const CGraphDriver&) = delete;

    // RemoveAll, then every node and link.
    void Load();
    // One schedule run: every request answered. The number of requests.
    int Run();
    int Length() const;
    // GetNode for every node and GetLink for every link; the critical ones counted.
    int ReadResults() const;

private:
    const korvelt::GeneratedNetwork& m_net;
    // What the caller answers, by the number in Data1: a node's duration (-1
    // for a group: left as the network computes it), then a link's lag.
    std::vector<int> m_nodeLength, m_linkLength;
    math::CDirectionalGraphMath* m_object = nullptr;
    IDirectionalGraphForm* m_form = nullptr;
    IDirectionalGraphWeight* m_weight = nullptr;
};

}  // namespace scalebench
