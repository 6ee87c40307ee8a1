// A table view shown on a plan of two masters (nested job rows in the first,
// one job in the second) whose editing and command members are recorded
// instead of run, with helpers that inject the user's mouse and keys through
// the window layer and read the selection back as text.
#pragma once

#include "ViewFixture.h"

#include <kvwin/user.h>

#include <string>
#include <vector>

namespace tavrin::view::test {

// The view with its editing and command members recorded.
class RecordingView : public CTableFormViewObject {
public:
    void BeginEdit(SSelItem item, bool selectAll, char typed) noexcept override;
    void EndEdit(SSelItem item) noexcept override;
    bool CreateMaster(int masterViewId, int position) noexcept override;
    bool CreateLine(int masterViewId, int lineViewId, int position) noexcept override;
    void ExecuteCommand(const std::u16string& name) noexcept override;
    bool UpdateCommand(const std::u16string& name) noexcept override;
    void SetAlignment(int align) noexcept override;

    std::vector<std::string> calls;

protected:
    ~RecordingView() override = default;
};

std::string ItemText(const SSelItem& item);

class ViewInput : public ViewFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The view on the plan with its second master, 700 x 400 pixels.
    kv::ComPtr<RecordingView> Shown(int width = 700, int height = 400);
    // "kind current | item item ...".
    std::string Selection() const;

    // The IDs of the view: masters in order, a master's visible rows in
    // order (header first), a row's cells in order.
    int MasterId(int index) const;
    std::vector<int> Rows(int masterViewId) const;
    std::vector<int> Cells(int masterViewId, int lineViewId) const;
    // A point of the view's client area in screen coordinates.
    POINT Screen(int x, int y) const;
    // The centre of a cell, in client coordinates.
    POINT CellCentre(int masterViewId, int lineViewId, int viewCellId) const;
    void Click(POINT client, kv::win::Button button = kv::win::Button::Left);
    void CtrlClick(POINT client);
    void Press(UINT key, UINT modifier = 0);

    kv::ComPtr<RecordingView> view;
    kv::ComPtr<IMaster> second;
};

}  // namespace tavrin::view::test
