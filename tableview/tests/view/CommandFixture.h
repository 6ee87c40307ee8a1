// The plan fixture for the view's commands: jobs in the plan's master, the
// view's IDs of masters, rows and cells, and the selection set as the
// mouse would set it.
#pragma once

#include "ViewFixture.h"

#include "Tavrin.h"

#include <kvwin/resource.h>

#include <string>
#include <vector>

namespace tavrin::view::test {

// The shipped job row's view cells: "Работа" (text), number (read-only),
// name, duration.
enum JobCell : int { kTypeCell = 1, kNumberCell = 2, kNameCell = 3, kDurationCell = 4 };

class CommandFixture : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&OnProcessAttach)));
    }
    void TearDown() override
    {
        view = nullptr;
        OnProcessDetach();
        ViewFixture::TearDown();
    }

    kv::ComPtr<ILine> Job(const char* number, const char* name, ILine* parent = nullptr)
    {
        return korvelt::InsertJob(*plan, parent ? parent : plan->Jobs(), number, name, "5дн");
    }
    void Open() { view = MakeView(); }
    void Refresh() { view->UpdateContent(); }

    model::CMasterView& MasterView(size_t index = 0) { return *view->Model().MasterViews().at(index); }
    int MasterId(size_t index = 0) { return MasterView(index).masterViewId; }
    // The row of a line (-1 for none); GUID_NULL: the header row.
    int Row(ILine* line, size_t master = 0)
    {
        const model::CLineView* row = MasterView(master).FindLineView(line ? IdOf(line) : GUID{});
        return row ? row->lineViewId : -1;
    }
    int ClosingRow(size_t master = 0) { return MasterView(master).lineViews.back()->lineViewId; }
    SSelItem Cell(ILine* line, int cell, size_t master = 0) { return SSelItem{MasterId(master), Row(line, master), cell}; }
    SSelItem Line(ILine* line, size_t master = 0) { return SSelItem{MasterId(master), Row(line, master), -1}; }
    SSelItem Master(size_t master = 0) { return SSelItem{MasterId(master), -1, -1}; }

    // The selection of one kind over the items, made as clicks make it:
    // the first item, then Ctrl+clicks on the others.
    void Select(int kind, std::vector<SSelItem> items)
    {
        CTableSelection& selection = view->Source().Selection();
        selection.Select(items.empty() ? kNoSelItem : items.front());
        for (size_t i = 1; i < items.size(); ++i)
            selection.Toggle(items[i]);
        ASSERT_EQ(int(selection.Kind()), kind);
    }
    const CTableSelection& Selection() { return view->Source().Selection(); }

    // The numbers of the jobs in the data set's order.
    std::vector<std::string> JobNumbers()
    {
        std::vector<std::string> out;
        for (const auto& job : plan->JobLines())
            out.push_back(korvelt::JobNumber(job.Get()));
        return out;
    }

    kv::ComPtr<CTableFormViewObject> view;
};

}  // namespace tavrin::view::test
