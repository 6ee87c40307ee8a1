// One fuzz input as the network view's stream "FormNetViewData", loaded by a
// view of a small fixture plan, and as the view's settings block.
#pragma once

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvelt {
class PlanSession;
}
namespace kvview {
class CViewSite;
}

namespace nodrel {
class CNetFormView;
}

namespace nodrel::view::test {

// A plan of two jobs joined by a link, the host's view site and a view of
// the plan's form; every input is loaded into that view.
class CNetViewDataFuzz {
public:
    CNetViewDataFuzz();
    ~CNetViewDataFuzz();
    CNetViewDataFuzz(const CNetViewDataFuzz&) = delete;
    CNetViewDataFuzz& operator=(const CNetViewDataFuzz&) = delete;

    // False when the plan or the view could not be made.
    bool Ready() const noexcept { return m_view != nullptr; }
    // The input loaded as "FormNetViewData", then read as a settings block:
    // false when it changed the plan, left values the view cannot use or
    // was taken but cannot be stored again.
    bool Feed(const uint8_t* data, size_t size);
    // The stream of the view as saved now (the seed of the corpus).
    std::vector<uint8_t> SavedStream();

private:
    std::unique_ptr<korvelt::PlanSession> m_plan;
    HWND m_main = nullptr;
    kv::ComPtr<kvview::CViewSite> m_site;
    kv::ComPtr<CNetFormView> m_view;
    int m_jobs = 0;
    int m_links = 0;
};

}  // namespace nodrel::view::test
