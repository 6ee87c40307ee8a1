// A plan of the command-line host with the shipped table view types, a main
// window and the host's view site, and table views over its plan form: one
// made in this program (for its model) and one through the registry by the
// host's view frame. Model dumps give the rows as text.
#pragma once

#include <gtest/gtest.h>

#include "Edits.h"
#include "PlanSession.h"
#include "CellText.h"
#include "TableViewObject.h"
#include "ViewFrame.h"
#include "ViewSite.h"
#include "host/cli/testing/ViewHostPlan.h"

#include <kvcom/ptr.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::view::test {

inline constexpr GUID kShippedFormViewType = kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E01");
inline constexpr GUID kShippedMasterViewType = kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E02");
inline constexpr GUID kJobLineViewType = kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E11");

class ViewFixture : public ::testing::Test, protected common::testing::ViewHostPlan {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new table view of the plan form made in this program, sited, bound,
    // with its window and initialised with the shipped type.
    kv::ComPtr<CTableFormViewObject> MakeView(const GUID& formViewType = kShippedFormViewType);
    // The rows as text: "M<id>" per master view, then per row its ID, its
    // type's name ("closing" for the closing row), level and cell texts.
    static std::string Dump(CTableFormViewObject* view);
    // The texts of the cell views of a line, in order.
    static std::vector<std::string> CellTexts(CTableFormViewObject* view, ILine* line);
    static GUID IdOf(ILine* line);
};

}  // namespace tavrin::view::test
