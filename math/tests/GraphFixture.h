// A graph object made in process, with its three interfaces.
#pragma once

#include "DirectionalGraphMath.h"
#include "GraphTestSupport.h"

namespace mathtest {

// Gives each test a fresh graph object, reached through its three interfaces, and a scripted
// caller to run schedules on it. The helpers check the result of every call they make, so a test
// can state just the plan and the expected values. Interfaces and object are released in TearDown,
// which copes with a SetUp that stopped early.
class GraphFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateObject(&m_object), S_OK);
        ASSERT_EQ(m_object->QueryInterface(IID_IDirectionalGraphForm, form.PutVoid()), S_OK);
        ASSERT_EQ(m_object->QueryInterface(IID_IDirectionalGraphCheck, check.PutVoid()), S_OK);
        ASSERT_EQ(m_object->QueryInterface(IID_IDirectionalGraphWeight, weight.PutVoid()), S_OK);
    }
    void TearDown() override
    {
        form.Reset();
        check.Reset();
        weight.Reset();
        if (m_object)
            m_object->Release();
    }

    int State() const { return m_object->AnalysisState(); }

    void AddNodes(std::initializer_list<DGNode> nodes)
    {
        // The loop copies each record because list elements are const and the call gets a plain
        // pointer. A failed ASSERT leaves this helper only; the test that called it goes on.
        for (DGNode n : nodes)
            ASSERT_EQ(form->AddNode(&n), S_OK) << "node " << n.guidID.Data1;
    }
    void AddLinks(std::initializer_list<DGLink> links)
    {
        for (DGLink l : links)
            ASSERT_EQ(form->AddLink(&l), S_OK) << "link " << l.guidBeginNode.Data1 << "->" << l.guidEndNode.Data1;
    }

    DGNodeWeight Node(uint32_t id)
    {
        DGNodeWeight w{};
        w.guidID = Id(id);
        EXPECT_EQ(weight->GetNode(&w), S_OK) << "node " << id;
        return w;
    }
    int LinkCritical(uint32_t from, uint32_t to, LinkType type = LT_EB)
    {
        DGLinkWeight w{};
        w.guidBeginNode = Id(from);
        w.guidEndNode = Id(to);
        w.iType = type;
        // Neither 0 nor 1, so a call that leaves the field unwritten shows up in the result.
        w.iCritPath = -1;
        EXPECT_EQ(weight->GetLink(&w), S_OK) << "link " << from << "->" << to;
        return w.iCritPath;
    }
    int Len()
    {
        int len = -1;
        EXPECT_EQ(weight->GetLen(&len), S_OK);
        return len;
    }

    kv::ComPtr<IDirectionalGraphForm> form;
    kv::ComPtr<IDirectionalGraphCheck> check;
    kv::ComPtr<IDirectionalGraphWeight> weight;
    ScriptedCaller caller;

private:
    // Holds the reference from creation, released by hand in TearDown. The concrete type is kept
    // for State, which reads AnalysisState from the class itself.
    math::CDirectionalGraphMath* m_object = nullptr;
};

}  // namespace mathtest
