// A plan of the command-line host with the shipped network view types, a
// main window and the host's view site, and network views over its plan
// form: made in this program (for their model) or through the registry by
// the host's view frame. The plan: jobs at levels 1, 2, 2, 1, 1 (A with
// members B and C, then D and E) joined by links of all four types.
#pragma once

#include <gtest/gtest.h>

#include "Edits.h"
#include "NetCellAccess.h"
#include "NetFormView.h"
#include "NetViewState.h"
#include "PlanSession.h"
#include "ViewFrame.h"
#include "ViewSite.h"
#include "host/cli/testing/ViewHostPlan.h"

#include <kvcom/ptr.h>

#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace nodrel::view::test {

inline constexpr GUID kShippedFormViewType = kv::MakeGuid("7E2B5D30-6C8F-4A4B-8D22-1B3C4D5E6F01");
inline constexpr GUID kShippedObjectViewType = kv::MakeGuid("7E2B5D30-6C8F-4A4B-8D22-1B3C4D5E6F02");
inline constexpr GUID kShippedLinkViewType = kv::MakeGuid("7E2B5D30-6C8F-4A4B-8D22-1B3C4D5E6F03");

// A change batch made by hand, so that the sink's answer can be read.
class CTestChanges : public kv::ComImpl<CTestChanges, IChangeContext> {
public:
    void Add(IEventService* events, int kind, const GUID& form, const GUID& property, const GUID& object = GUID{})
    {
        kv::ComPtr<IEventItem> item;
        events->CreateItem(&item);
        item->SetKind(kind);
        item->SetFormID(form);
        item->SetPropertyID(property);
        item->SetObjectID(object);
        m_items.push_back(item);
    }
    HRESULT Next(IEventItem** item) noexcept override
    {
        if (m_next >= m_items.size())
            return S_FALSE;
        *item = m_items[m_next++].Get();
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT Reset() noexcept override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT GetStamp(int* stamp) noexcept override
    {
        *stamp = 0;
        return S_OK;
    }
    HRESULT GetCount(int* count) noexcept override
    {
        *count = int(m_items.size());
        return S_OK;
    }

protected:
    ~CTestChanges() override = default;

private:
    std::vector<kv::ComPtr<IEventItem>> m_items;
    size_t m_next = 0;
};

class NetViewFixture : public ::testing::Test, protected common::testing::ViewHostPlan {
protected:
    void SetUp() override;
    void TearDown() override;

    // Jobs A (group of B and C), D, E and the links B-C FS, B-D SS, C-E FF,
    // D-E SF; recalculated.
    void BuildPlan();
    // A new view of the plan form made in this program, sited, bound, with
    // its window (size w x h) and initialised with the shipped type; its
    // top-level groups expanded (a new view shows the top level only).
    kv::ComPtr<CNetFormView> MakeView(int width = 800, int height = 600, bool expand = true);
    // The scriptable user reset and quiet (message boxes not echoed), the
    // fixture plan built and shown in a new view of that size, its change
    // items delivered.
    kv::ComPtr<CNetFormView> QuietPlanView(int width, int height);
    // Delivers the event service's pending change batches to the views.
    void Deliver();
    INetFormViewTypeManager* NetTypes();
    static GUID IdOf(ILine* line);
    JobNode* NodeOf(CNetFormView* view, ILine* line);

    kv::ComPtr<ILine> a, b, c, d, e;
};

}  // namespace nodrel::view::test
